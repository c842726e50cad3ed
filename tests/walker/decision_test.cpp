// The decision actions: the save dialog and its questions, failed saves, and Cancel.
#include <gtest/gtest.h>

#include <filesystem>

#include "save_name.h"
#include "walk_run.h"

namespace vantrel {
namespace {

using testing::Crlf;
using testing::Delete;
using testing::DetachAs;
using testing::Keep;
using testing::WalkRun;
using testing::WriteFile;

const std::string kMail = Crlf(
    "From - Mon Jan 12 10:00:00 2004\n"
    "Content-Type: multipart/mixed; boundary=\"B\"\n"
    "\n"
    "--B\n"
    "Content-Type: text/plain; name=\"dir/q\x01.txt\"\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "\n"
    "caf=E9 =\n"
    "au lait\n"
    "--B\n"
    "Content-Type: application/octet-stream; name=\"h.bin\"\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "SGVsbG8=\n"
    "--B--\n");

TEST(Decision, ProposedSaveNameHasNoFolderAndNoForbiddenCharacters) {
  const struct {
    const char* name;
    const char* proposed;
  } rows[] = {
      {"report.pdf", "report.pdf"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\ann\\photo.jpg", "photo.jpg"},
      {"tab\there\x7F.txt", "tab_here_.txt"},
      {"", "attachment"},
      {"dir/..", "attachment"},
#ifdef _WIN32
      {"a:b<c>\"d|e?f*.txt", "a_b_c__d_e_f_.txt"},
#else
      {"a:b.txt", "a:b.txt"},
#endif
  };
  for (const auto& row : rows) EXPECT_EQ(ProposedSaveName(row.name), row.proposed) << row.name;

  // 100 CJK characters are 300 bytes: more than a file name may have. The name keeps its
  // extension and is cut between characters.
  std::string cjk;
  for (int i = 0; i < 100; ++i) cjk += "\xE5\xA0\xB1";
  const std::string shortened = ProposedSaveName(cjk + ".pdf");
  EXPECT_EQ(shortened, cjk.substr(0, 195) + ".pdf");
  EXPECT_LE(shortened.size(), 200u);
}

TEST(Decision, DetachAsksBeforeOverwritingAndSavesTheDecodedBody) {
  WalkRun run;
  WriteFile(run.dir.Path("q.txt"), "old");
  run.Start(kMail);
  ASSERT_EQ(run.state.State, RunState::Waiting);

  SetChoice(run.state, DecisionChoice::Detach);
  DoItClicked(run.state);  // the dialog is cancelled
  run.window.saveAnswers.push_back(run.dir.Path("q.txt"));
  DoItClicked(run.state);  // the file exists: No
  EXPECT_EQ(run.window.Captions(), (std::vector<std::string>{"Save", "File Overwrite", "Save"}));
  EXPECT_EQ(run.window.messages[0].text, "Save Cancelled. Renew selection");
  EXPECT_EQ(run.window.messages[1].text,
            "File " + run.dir.Path("q.txt") + " already exists\n\nOverwrite?");
  EXPECT_EQ(run.window.messages[1].buttons, MessageButtons::YesNo);
  EXPECT_EQ(run.Saved("q.txt"), "old");
  EXPECT_EQ(run.state.State, RunState::Waiting);

  run.window.saveAnswers.push_back(run.dir.Path("q.txt"));
  run.window.messageAnswers.push_back(MessageAnswer::Yes);
  DoItClicked(run.state);
  // Quoted-printable decoded: the soft line break joins the lines, and the line end before
  // the delimiter belongs to the delimiter.
  EXPECT_EQ(run.Saved("q.txt"), "caf\xE9 au lait");
  ASSERT_EQ(run.window.saveRequests.size(), 3u);
  const FileDialogRequest& first = run.window.saveRequests[0];
  EXPECT_EQ(first.title, "Save File");
  EXPECT_EQ(first.proposedName, "q_.txt");
  EXPECT_EQ(first.filterPattern, "txt");
  EXPECT_EQ(first.initialFolder, "");

  // The next attachment: the dialog starts in the folder of the last save; cancel, then Delete.
  EXPECT_EQ(run.state.State, RunState::Waiting);
  SetChoice(run.state, DecisionChoice::Detach);
  DoItClicked(run.state);
  EXPECT_EQ(run.window.saveRequests.back().initialFolder, run.Folder());
  SetChoice(run.state, DecisionChoice::Delete);
  DoItClicked(run.state);
  EXPECT_EQ(run.state.Outcome, RunOutcome::Completed);
  EXPECT_NE(run.NewFile().find(".txt\" was saved in: " + run.Folder() + " and removed from mail"),
            std::string::npos);
  EXPECT_NE(run.NewFile().find("Attachment \"h.bin\" was deleted"), std::string::npos);
}

TEST(Decision, FailedSaveNamesPathAndReasonAndLeavesTheAttachmentUndecided) {
  const std::string missing = "no such folder/q.txt";
  std::vector<std::string> targets = {missing};
  if (std::filesystem::exists("/dev/full")) targets.push_back("/dev/full");
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    WalkRun run;
    run.Start(kMail);
    const std::string path = target[0] == '/' ? target : run.dir.Path(target);
    run.window.saveAnswers.push_back(path);
    run.window.messageAnswers.push_back(MessageAnswer::Yes);  // /dev/full exists
    SetChoice(run.state, DecisionChoice::Detach);
    DoItClicked(run.state);
    ASSERT_EQ(run.state.State, RunState::Waiting);
    const MessageRequest& told = run.window.messages.back();
    EXPECT_EQ(told.icon, MessageIcon::Error);
    EXPECT_NE(told.text.find(path), std::string::npos);
    EXPECT_NE(
        told.text.find(target[0] == '/' ? "No space left on device" : "No such file or directory"),
        std::string::npos)
        << told.text;
    // The attachment is still there, from its first line.
    run.Decide(Keep());
    run.Decide(Keep());
    EXPECT_EQ(run.NewFile(), kMail);
  }
}

TEST(Decision, CancelAskedNoGoesOnAndYesEndsTheRunWhereItStood) {
  WalkRun run;
  run.Start(kMail);
  run.Decide(Delete());
  CancelClicked(run.state);  // No
  EXPECT_EQ(run.window.Captions().back(), "Cancel program");
  EXPECT_EQ(run.window.messages.back().text, "Output file will be truncated.\n\nCancel anyway?");
  EXPECT_EQ(run.state.State, RunState::Waiting);
  EXPECT_FALSE(run.window.closeRequested);

  run.window.messageAnswers.push_back(MessageAnswer::Yes);
  CancelClicked(run.state);
  EXPECT_EQ(run.state.Outcome, RunOutcome::Cancelled);
  EXPECT_TRUE(run.window.closeRequested);
  EXPECT_EQ(run.NewFile(), Crlf("From - Mon Jan 12 10:00:00 2004\n"
                                "Content-Type: multipart/mixed; boundary=\"B\"\n"
                                "\n"));
  DoItClicked(run.state);  // nothing happens any more
  EXPECT_EQ(run.window.Captions().back(), "Cancel program");
}

}  // namespace
}  // namespace vantrel
