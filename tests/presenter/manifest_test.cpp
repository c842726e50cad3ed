// The window's detaches list their files in the detach folder's vantrel-manifest.jsonl, line
// for line as vantrel-batch --detach lists the same files of the same mail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "recording_window.h"
#include "run_presenter.h"
#include "walk_run.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::Base64;
using testing::Lines;
using testing::PseudoRandomBytes;
using testing::ReadFile;
using testing::RecordingWindow;
using testing::ScratchDir;
using testing::WriteFile;

std::string Part(const std::string& name, const std::string& encoding, const std::string& body) {
  return "--B\nContent-Type: application/octet-stream; name=\"" + name +
         "\"\nContent-Transfer-Encoding: " + encoding + "\n\n" + body;
}

// A base64 part in lines of 76 and one in lines of 64, a quoted-printable one and one as it
// stands, over two messages.
std::string Message(const std::string& subject, const std::string& id, const std::string& parts) {
  return "From: Ann Example <ann@example.org>\nTo: bob@example.org\nSubject: " + subject +
         "\nDate: Mon, 12 Jan 2004 10:00:00 +0100\nMessage-ID: <" + id +
         "@example.org>\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"B\"\n\n"
         "--B\nContent-Type: text/plain\n\nHello\n" +
         parts + "--B--\n";
}
const std::string kFirst =
    Message("one", "m1",
            Part("r.pdf", "base64", Lines(Base64(PseudoRandomBytes(3000, 1)), {76})) +
                Part("q.txt", "quoted-printable", "caf=C3=A9 au lait=\n and more\n"));
const std::string kSecond =
    Message("two", "m2",
            Part("s.bin", "base64", Lines(Base64(PseudoRandomBytes(700, 2)), {64})) +
                Part("n.txt", "7bit", "a note\n"));

std::vector<std::string> ManifestLines(const std::string& folder) {
  std::istringstream in(ReadFile(folder + "/vantrel-manifest.jsonl"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct ManifestCase {
  const char* store;
  std::vector<std::pair<std::string, std::string>> files;  // below the store's path
  bool restOfTheFile;  // the first stop by the save dialog, the rest by the rule for the rest
  // vantrel-batch files a folder store's attachments below a folder of the store's name in
  // its detach folder, and lists them there; the window's go where the save dialog says.
  const char* batchSubfolder;
};

TEST(WindowManifest, DetachesAreListedAsTheBatchToolListsThem) {
  const ManifestCase cases[] = {
      {"Inbox.mbx",
       {{"", "From - Mon Jan 12 10:00:00 2004\n" + kFirst + "From - Mon Jan 12 11:00:00 2004\n" +
                 kSecond}},
       true,
       ""},
      {"Mail",
       {{"/cur/1000.M1.host:2,S", kFirst}, {"/new/1001.M2.host", kSecond}, {"/tmp/.keep", ""}},
       false,
       "Mail/"},
  };
  for (const ManifestCase& c : cases) {
    SCOPED_TRACE(c.store);
    ScratchDir dir;
    const std::string store = dir.Path(c.store);
    for (const auto& [below, bytes] : c.files) {
      fs::create_directories(fs::path(store + below).parent_path());
      WriteFile(store + below, bytes);
    }
    std::error_code ec;
    fs::remove(store + "/tmp/.keep", ec);
    const std::string window = dir.Path("window/") + c.batchSubfolder;
    fs::create_directories(window);
    {
      RecordingWindow shown;
      NoSettings settings;
      RunPresenter presenter{shown, settings};
      shown.openAnswers.push_back(store);
      presenter.StartRun();
      if (c.restOfTheFile) {
        shown.saveAnswers.push_back(window + "/r.pdf");
        shown.restAnswers.push_back(RestFields{DecisionChoice::Detach, "", ""});
        EXPECT_EQ(presenter.RestClicked(), DecisionResult::CarriedOut);
        shown.RunLater();
      }
      while (presenter.State().State == RunState::Waiting) {
        shown.saveAnswers.push_back(window + "/" + shown.Text(Control::TextbFile));
        presenter.ChoiceClicked(DecisionChoice::Detach);
        ASSERT_EQ(presenter.DoItClicked(), DecisionResult::CarriedOut);
        shown.RunLater();
      }
      ASSERT_EQ(presenter.State().State, RunState::Ended);
      EXPECT_EQ(presenter.Figures().detached, 4);
    }
    fs::remove_all(store + ".new");

    const std::string batch = dir.Path("batch");
    const std::string command =
        std::string("'") + VANTREL_BATCH_EXE + "' --quiet --detach '" + batch + "' '" + store + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::vector<std::string> fromWindow = ManifestLines(window);
    std::vector<std::string> fromBatch = ManifestLines(batch);
    ASSERT_EQ(fromWindow.size(), 4u);
    for (std::string& line : fromWindow) {
      ASSERT_TRUE(line.starts_with("{\"path\":\""));
      line.insert(9, c.batchSubfolder);
    }
    // The batch tool may walk a folder's messages in another order.
    std::sort(fromWindow.begin(), fromWindow.end());
    std::sort(fromBatch.begin(), fromBatch.end());
    EXPECT_EQ(fromWindow, fromBatch);
    for (const std::string& line : fromWindow) {
      EXPECT_NE(line.find("\"store_path\":\"" + store + "\""), std::string::npos) << line;
      EXPECT_NE(line.find("\"message_id\":\"<m"), std::string::npos) << line;
    }
  }
}

// A manifest that cannot be written is told at the file it misses, and the rule for the rest
// goes no further: the rest of the mail goes into the new file as it is.
TEST(WindowManifest, AManifestThatCannotBeWrittenIsToldAndTheRuleStops) {
  ScratchDir dir;
  WriteFile(dir.Path("Inbox.mbx"), "From - Mon Jan 12 10:00:00 2004\n" + kFirst);
  const std::string window = dir.Path("window");
  fs::create_directories(window + "/vantrel-manifest.jsonl");
  RecordingWindow shown;
  NoSettings settings;
  RunPresenter presenter{shown, settings};
  shown.openAnswers.push_back(dir.Path("Inbox.mbx"));
  presenter.StartRun();
  shown.saveAnswers.push_back(window + "/r.pdf");
  shown.restAnswers.push_back(RestFields{DecisionChoice::Detach, "", ""});
  EXPECT_EQ(presenter.RestClicked(), DecisionResult::CarriedOut);
  shown.RunLater();
  ASSERT_EQ(shown.messages.size(), 2u);
  EXPECT_EQ(shown.messages[0].kind, MessageKind::SaveFailed);
  EXPECT_NE(
      shown.messages[0].text.find(window + "/r.pdf\nbut the folder's list of detached "
                                           "files, vantrel-manifest.jsonl, could not be written"),
      std::string::npos)
      << shown.messages[0].text;
  EXPECT_EQ(shown.messages[1].kind, MessageKind::EndOfProcess);
  EXPECT_EQ(presenter.Figures().detached, 1) << "q.txt is kept";
  EXPECT_FALSE(fs::exists(window + "/q.txt"));
}

}  // namespace
}  // namespace vantrel
