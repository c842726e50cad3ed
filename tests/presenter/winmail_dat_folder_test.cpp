// The window's run over an MH folder of Outlook mail: a winmail.dat that cannot be read is a
// warning that fails no message, and one that can is offered as its files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_tnef_reader.h"
#include "recording_window.h"
#include "run_presenter.h"
#include "tnef_mail.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::Fixture;

// A message of its own file: the mbox form less its separator line.
std::string OneMessage(const std::string& tnef) {
  const std::string mail = testing::MailWithWinmailDat(Fixture(tnef));
  return mail.substr(mail.find('\n') + 1);
}

TEST(WinmailDatFolder, AnUnreadableOneIsAWarningAndAReadableOneIsOfferedAsItsFiles) {
  testing::ScratchDir dir;
  testing::RecordingWindow window;
  NoSettings settings;
  RunPresenter presenter(window, settings);
  presenter.State().Options.TnefFiles = tnef::MakeTnefReader();
  fs::create_directories(dir.Path("inbox"));
  const std::string refused = OneMessage("data-before-name.tnef");
  const std::string twoFiles = OneMessage("two-files.tnef");
  testing::WriteFile(dir.Path("inbox/1"), refused);
  testing::WriteFile(dir.Path("inbox/2"), twoFiles);
  window.openAnswers.push_back(dir.Path("inbox"));
  presenter.StartRun();

  std::vector<std::string> offered;
  const std::vector<DecisionChoice> choices{DecisionChoice::Keep, DecisionChoice::Keep,
                                            DecisionChoice::Keep, DecisionChoice::Delete};
  for (DecisionChoice choice : choices) {
    ASSERT_EQ(presenter.State().State, RunState::Waiting);
    offered.push_back(window.Text(Control::TextbFile));
    presenter.ChoiceClicked(choice);
    presenter.DoItClicked();
  }
  EXPECT_EQ(offered, (std::vector<std::string>{"winmail.dat", "winmail.dat", "AUTHORS", "README"}));
  ASSERT_EQ(window.Captions(),
            (std::vector<std::string>{"winmail.dat not read", "End of process"}));
  EXPECT_EQ(window.messages[0].icon, MessageIcon::Warning);
  EXPECT_EQ(window.messages[1].text.find("could not be processed"), std::string::npos)
      << window.messages[1].text;
  EXPECT_EQ(testing::ReadFile(dir.Path("inbox.new/1")), refused);
  const std::string rewritten = testing::ReadFile(dir.Path("inbox.new/2"));
  EXPECT_NE(rewritten.find("Attachment \"README\" was deleted"), std::string::npos) << rewritten;
  EXPECT_EQ(testing::DecodedPart(rewritten, " filename=\"AUTHORS\"\n"),
            Fixture("two-files/AUTHORS"));
}

}  // namespace
}  // namespace vantrel
