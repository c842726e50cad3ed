// The same table of cases through the real window program: its radio buttons and "Do it"
// are clicked at every stop, under Qt's offscreen platform, and its new file and saved
// files must equal vantrel-batch's.
#include <QAbstractButton>
#include <QTimer>

#include <algorithm>
#include <regex>
#include <string>

#include "application_class.h"
#include "batch_cases.h"
#include "ui_test_support.h"

namespace vantrel::testing {
namespace {

// Keep leaves the switch and shares the final return, so a value that is neither Detach nor Delete
// also selects "optb_Retain".
const char* RadioFor(DecisionChoice choice) {
  switch (choice) {
    case DecisionChoice::Detach:
      return "optb_Detach";
    case DecisionChoice::Delete:
      return "optb_Delete";
    case DecisionChoice::Keep:
      break;
  }
  return "optb_Retain";
}

class BatchAgainstWindow : public ::testing::TestWithParam<EquivalenceCase> {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }

  // Runs the program on Inbox.mbx and clicks `decisions` (Keep beyond them); the exit status.
  int ClickThrough(const std::vector<Decision>& decisions) {
    dialogs.files.push_back(scratch.Path("Inbox.mbx"));
    ApplicationOptions options;
    options.form.programDirectory = scratch.Dir() + "prog/";
    ApplicationClass program(options);
    std::size_t stop = 0;
    int idleTurns = 0;
    // One turn of the simulated user. It captures itself and the locals by reference, so it relies
    // on Drive() running while this frame is alive. Once the form is gone it returns without
    // posting another turn, which ends the chain.
    std::function<void()> step = [&] {
      Form1* form = program.MainForm();
      if (form == nullptr || !form->Exists()) return;
      QWidget* w = form->Widget();
      if (form->State().State == RunState::Waiting) {
        const Decision d = stop < decisions.size() ? decisions[stop] : Keep();
        ++stop;
        // The save path has to be queued before the clicks, because click() runs the connected
        // handlers before it returns.
        if (d.choice == DecisionChoice::Detach) {
          dialogs.files.push_back(QString::fromStdString(scratch.Dir() + d.saveAs));
        }
        Find<QAbstractButton>(w, RadioFor(d.choice))->click();
        Find<QAbstractButton>(w, "cb_DoIt")->click();
        idleTurns = 0;
      } else if (++idleTurns > 10000) {
        ADD_FAILURE() << "the program neither stops nor ends";
        w->close();
        return;
      }
      // Posting the next turn instead of looping here gives control back to the event loop, so the
      // program can work between turns.
      QTimer::singleShot(0, step);
    };
    QTimer::singleShot(0, step);
    return program.Drive();
  }

  ScratchFolder scratch;
  ScriptedDialogs dialogs;
};

TEST_P(BatchAgainstWindow, ToolMakesTheFilesTheWindowMakesWithTheSameClicks) {
  const EquivalenceCase& c = GetParam();
  const std::string mail = c.mail();
  if (mail.empty()) GTEST_SKIP() << "python3 is needed to generate the mail file";
  const fs::path dir = scratch.Dir();
  WriteFile((dir / "Inbox.mbx").string(), mail);
  fs::create_directories(dir / "prog");
  fs::create_directory(dir / "out");

  EXPECT_EQ(ClickThrough(c.decisions), 0);
  EXPECT_EQ(dialogs.Captions().back(), "End of process");
  fs::rename(dir / "Inbox.new", dir / "window.new");
  fs::rename(dir / "out", dir / "window-out");
  fs::create_directory(dir / "out");

  const ToolResult result = RunToolOn("Inbox.mbx", ToolArgsFor(c, dir, "Inbox.mbx"), dir);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(
      SameBytes(ReadFile((dir / "Inbox.new").string()), ReadFile((dir / "window.new").string())))
      << "the new files";
  EXPECT_TRUE(SameFiles(FilesUnder(dir / "out"), FilesUnder(dir / "window-out")));

  // The window's end says what the tool did: the bytes before and after, the removals.
  const std::string end = dialogs.messages.back().text.toStdString();
  std::smatch bytes;
  ASSERT_TRUE(
      std::regex_search(end, bytes, std::regex(R"(([\d,]+) bytes? before, ([\d,]+) bytes? after)")))
      << end;
  const auto number = [](std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return std::stoll(text);
  };
  EXPECT_EQ(number(bytes[1]), static_cast<long long>(fs::file_size(dir / "Inbox.mbx")));
  EXPECT_EQ(number(bytes[2]), static_cast<long long>(fs::file_size(dir / "Inbox.new")));
  // Each removal is a line of the listing in the tool's new file.
  const std::string written = ReadFile((dir / "Inbox.new").string());
  long long removed = 0;
  for (const char* line : {"\" was deleted", "\" was saved in: "})
    for (std::size_t at = written.find(line); at != std::string::npos;
         at = written.find(line, at + 1))
      ++removed;
  std::smatch counts;
  ASSERT_TRUE(std::regex_search(end, counts, std::regex(R"(([\d,]+) attachments? removed)")));
  EXPECT_EQ(number(counts[1]), removed) << end;
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchAgainstWindow, ::testing::ValuesIn(EquivalenceCases()),
                         CaseName);

}  // namespace
}  // namespace vantrel::testing
