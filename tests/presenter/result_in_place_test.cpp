// The end of a mail file's run: Put in place with the original in the dated backup folder
// and its record, and Undo through the restore from that backup; a mail file that changed
// is never replaced nor restored over.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "backup_place.h"
#include "decision_mail.h"
#include "recording_window.h"
#include "run_presenter.h"
#include "walk_run.h"

namespace vantrel {
namespace {

using testing::ReadFile;
using testing::RecordingWindow;
using testing::ScratchDir;
using testing::WriteFile;

// Holds two attachments, so a run stops twice. The word Report in the subject is what a later test
// alters to make the mail file a changed one.
const std::string kMail = testing::DecisionMail("Subject: Report\n");

// Covers a run from the open dialog to the end box. A test queues its messageAnswers before the
// last decision, because the end box and the box after it open within that click.
struct PlacedRun {
  ScratchDir dir;
  RecordingWindow window;
  NoSettings settings;
  RunPresenter presenter{window, settings};

  std::string MailPath() const { return dir.Path("Inbox.mbox"); }
  std::string NewPath() const { return dir.Path("Inbox.new"); }
  // The folder name comes from the same function the program uses, so the test does not have to
  // spell out the date.
  std::string BackupPath() const {
    return dir.Path(backup::TodaysBackupFolderName() + "/Inbox.mbox");
  }
  // Runs the mail file up to the end box, deleting both attachments or only the first.
  void RunDeletingBoth(bool both = true) {
    WriteFile(MailPath(), kMail);
    window.openAnswers.push_back(MailPath());
    presenter.StartRun();
    // The first attachment is deleted in either case, so there is always a result to put in place;
    // the argument decides only about the second.
    for (const bool deleted : {true, both}) {
      presenter.ChoiceClicked(deleted ? DecisionChoice::Delete : DecisionChoice::Keep);
      presenter.DoItClicked();
    }
  }
  // Finds the first message of the kind, not the latest, so a test that expects two of one kind
  // has to look at messages itself.
  const MessageRequest& Told(MessageKind kind) const {
    for (const MessageRequest& m : window.messages)
      if (m.kind == kind) return m;
    // Static, so that the returned reference stays valid. ADD_FAILURE marks the test as failed but
    // lets it go on, and the checks that follow then read empty fields.
    static const MessageRequest none;
    ADD_FAILURE() << "nothing told of that kind";
    return none;
  }
};

TEST(ResultInPlace, PutInPlaceKeepsTheOriginalInTheBackupAndUndoGivesItBackByteForByte) {
  // The two ways to undo have to end in the same state, so both run through the same closing
  // checks.
  for (const bool undoFromTheBox : {false, true}) {
    SCOPED_TRACE(undoFromTheBox ? "Undo in the box" : "Undo afterwards");
    PlacedRun run;
    // End box: Put in place; the box that tells it: OK or Undo.
    run.window.messageAnswers = {MessageAnswer::Yes,
                                 undoFromTheBox ? MessageAnswer::No : MessageAnswer::Yes};
    run.RunDeletingBoth();
    const MessageRequest& end = run.Told(MessageKind::EndOfProcess);
    // The box has three answers but only two labels of its own: Yes is Put in place and No is OK.
    EXPECT_EQ(end.buttons, MessageButtons::ThreeWays);
    EXPECT_EQ(end.choices, (std::vector<std::string>{"Put in place", "OK"}));
    EXPECT_NE(end.text.find("Put in place does this for you: Inbox.mbox goes into the backup "
                            "folder\n" +
                            run.dir.Path(backup::TodaysBackupFolderName()) +
                            "\nand Inbox.new takes its place."),
              std::string::npos)
        << end.text;
    const MessageRequest& placed = run.Told(MessageKind::ResultPutInPlace);
    EXPECT_EQ(
        placed.text.rfind("The mail file\n" + run.MailPath() +
                              "\nnow holds the result. The original is\n" + run.BackupPath() + ".",
                          0),
        0u)
        << placed.text;
    // When Undo was chosen in the box, the original is already back by now; only the other round
    // can look at the state in between.
    if (!undoFromTheBox) {
      // The mail file is the result: the original without its two parts.
      const std::string result = ReadFile(run.MailPath());
      EXPECT_NE(result, kMail);
      EXPECT_EQ(result.find("SGVsbG8="), std::string::npos);
      // The new file has become the mail file, so none is left beside it.
      EXPECT_FALSE(std::filesystem::exists(run.NewPath()));
      EXPECT_EQ(ReadFile(run.BackupPath()), kMail);
      // The record of the replacement lies next to the backup, under the backup's name with this
      // ending.
      EXPECT_TRUE(std::filesystem::exists(run.BackupPath() + ".vantrel-replaced"));
      ASSERT_TRUE(run.presenter.CanUndo());
      run.presenter.UndoClicked();
    }
    EXPECT_EQ(ReadFile(run.MailPath()), kMail);
    // An undo works once: after it there is nothing left to take back.
    EXPECT_FALSE(run.presenter.CanUndo());
    const MessageRequest& undone = run.Told(MessageKind::ResultUndone);
    EXPECT_EQ(undone.icon, MessageIcon::Information);
    EXPECT_EQ(undone.text.rfind("The original is back in\n" + run.MailPath() + ".", 0), 0u)
        << undone.text;
  }
}

// The window's backup has to be one the command line tool understands, so the undo also works
// after the window is closed.
TEST(ResultInPlace, TheBatchToolsRestoreFromTheBackupUndoesThePutInPlace) {
  PlacedRun run;
  // Yes to the first box puts the result in place, Yes to the second is its OK and leaves it there
  // for the batch tool.
  run.window.messageAnswers = {MessageAnswer::Yes, MessageAnswer::Yes};
  run.RunDeletingBoth();
  ASSERT_NE(ReadFile(run.MailPath()), kMail);
  const std::string command = std::string("'") + VANTREL_BATCH_EXE +
                              "' --quiet --restore-backup '" + run.BackupPath() + "' '" +
                              run.MailPath() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(ReadFile(run.MailPath()), kMail);
}

// The OK button answers No, and Cancel is the third way out; both have to mean that nothing is
// moved and no backup is made.
TEST(ResultInPlace, OKLeavesTheMailFileAndTheNewFileAsTheyAre) {
  for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Cancel}) {
    PlacedRun run;
    run.window.messageAnswers = {answer};
    run.RunDeletingBoth();
    EXPECT_EQ(ReadFile(run.MailPath()), kMail);
    EXPECT_TRUE(std::filesystem::exists(run.NewPath()));
    EXPECT_FALSE(std::filesystem::exists(run.BackupPath()));
    EXPECT_FALSE(run.presenter.CanUndo());
  }
}

// Does the steps of RunDeletingBoth itself, because the new mail has to arrive after StartRun and
// before the last decision.
TEST(ResultInPlace, MailThatArrivedDuringTheRunIsNotReplaced) {
  PlacedRun run;
  run.window.messageAnswers = {MessageAnswer::Yes};
  const std::string arrived = "From - Tue Jan 13 10:00:00 2004\r\nSubject: new\r\n\r\nhi\r\n";
  WriteFile(run.MailPath(), kMail);
  run.window.openAnswers.push_back(run.MailPath());
  run.presenter.StartRun();
  // The unnamed stream is closed at the end of this statement, so the bytes are in the file before
  // the run goes on. Binary mode keeps the CRLF line ends as they are.
  std::ofstream(run.MailPath(), std::ios::binary | std::ios::app) << arrived;
  for (int i = 0; i < 2; ++i) {
    run.presenter.ChoiceClicked(DecisionChoice::Delete);
    run.presenter.DoItClicked();
  }
  // Success and refusal are told under the same kind; the icon and the opening words tell them
  // apart.
  const MessageRequest& told = run.Told(MessageKind::ResultPutInPlace);
  EXPECT_EQ(told.icon, MessageIcon::Error);
  EXPECT_EQ(told.text.rfind("The new file was not put in place: ", 0), 0u) << told.text;
  // Both the old messages and the one that arrived are still there, and the new file stays for the
  // user to deal with.
  EXPECT_EQ(ReadFile(run.MailPath()), kMail + arrived);
  EXPECT_TRUE(std::filesystem::exists(run.NewPath()));
  EXPECT_FALSE(run.presenter.CanUndo());
}

// The lock is a symbolic link whose target is text and not a path; it may dangle, and creating it
// does not need the target to exist. It is made before the run, so it is there when the end box is
// answered.
TEST(ResultInPlace, NothingIsPutInPlaceWhileThunderbirdHasTheProfileOpen) {
  PlacedRun run;
  // The profile's lock names a process that runs: this one.
  std::filesystem::create_symlink("127.0.1.1:+" + std::to_string(getpid()), run.dir.Path("lock"));
  run.window.messageAnswers = {MessageAnswer::Yes};
  run.RunDeletingBoth();
  const MessageRequest& told = run.Told(MessageKind::ResultPutInPlace);
  EXPECT_EQ(told.icon, MessageIcon::Error);
  // The profile named is the folder of the mail file, which is where the link was made.
  EXPECT_EQ(told.text.rfind("The Thunderbird profile " +
                                std::filesystem::path(run.MailPath()).parent_path().string() +
                                " is in use by process " + std::to_string(getpid()),
                            0),
            0u)
      << told.text;
  EXPECT_EQ(ReadFile(run.MailPath()), kMail);
  EXPECT_TRUE(std::filesystem::exists(run.NewPath()));
  EXPECT_FALSE(run.presenter.CanUndo());
}

// Mail added after the result can be kept, since it can follow the original just as well; a change
// inside the result cannot be carried over, so there the undo is refused.
TEST(ResultInPlace, UndoRefusesAChangedMailFileAndKeepsMailThatOnlyArrived) {
  const std::string arrived = "From - Tue Jan 13 10:00:00 2004\r\nSubject: new\r\n\r\nhi\r\n";
  for (const bool onlyArrived : {false, true}) {
    SCOPED_TRACE(onlyArrived ? "mail arrived" : "mail changed");
    PlacedRun run;
    run.window.messageAnswers = {MessageAnswer::Yes, MessageAnswer::Yes};
    run.RunDeletingBoth();
    ASSERT_TRUE(run.presenter.CanUndo());
    std::string now = ReadFile(run.MailPath());
    if (onlyArrived) {
      now += arrived;
    } else {
      // Both words have six letters, so the size of the file stays the same and only its content
      // can give the change away.
      now.replace(now.find("Report"), 6, "Rep0rt");  // a mail program rewrote a message
    }
    WriteFile(run.MailPath(), now);
    run.presenter.UndoClicked();
    const MessageRequest& undone = run.Told(MessageKind::ResultUndone);
    if (onlyArrived) {
      // The result is replaced by the original and the new message follows it, so neither is lost.
      EXPECT_EQ(ReadFile(run.MailPath()), kMail + arrived);
      EXPECT_FALSE(run.presenter.CanUndo());
    } else {
      EXPECT_EQ(undone.icon, MessageIcon::Warning);
      EXPECT_EQ(undone.text.rfind("The mail file\n" + run.MailPath() +
                                      "\nhas changed since it was put in place, so it is left "
                                      "as it is. The original stays in\n" +
                                      run.BackupPath() + ".",
                                  0),
                0u)
          << undone.text;
      // The refusal touches neither side: the altered mail file and the backup are both as before,
      // and the undo is still offered.
      EXPECT_EQ(ReadFile(run.MailPath()), now);
      EXPECT_EQ(ReadFile(run.BackupPath()), kMail);
      EXPECT_TRUE(run.presenter.CanUndo()) << "the original is still in the backup";
    }
  }
}

TEST(ResultInPlace, TheRestoreFromABackupPutsTheOriginalBackAndWaitsForARunOnTheFile) {
  PlacedRun run;
  run.window.messageAnswers = {MessageAnswer::Yes, MessageAnswer::Yes};
  // Keeps the second attachment, so that the placed result still has one for the next run to stop
  // at.
  run.RunDeletingBoth(false);
  const std::string placed = ReadFile(run.MailPath());
  ASSERT_NE(placed, kMail);
  // A run that stops in the mail file: nothing is put back into it meanwhile.
  run.window.openAnswers = {run.MailPath()};
  // The next open dialog comes as a later step after the end of a run; the queued answer starts a
  // second run, on the placed result.
  run.window.RunLater();
  ASSERT_EQ(run.presenter.State().State, RunState::Waiting);
  // The mail file under a name of its own is the same file.
  run.window.openAnswers = {run.BackupPath(), run.dir.Path("./Inbox.mbox")};
  run.presenter.RestoreBackupClicked();
  EXPECT_EQ(ReadFile(run.MailPath()), placed);
  // Answered with the backup and then the mail file, the restore is refused before anything is
  // written, as the unchanged bytes show.
  EXPECT_NE(run.window.messages.back().text.find("is being processed. Finish or cancel its run "
                                                 "first."),
            std::string::npos);
  // Undo goes the way of the restore, so the same waiting run holds it back, and its message
  // carries the restore's caption.
  run.presenter.UndoClicked();
  EXPECT_EQ(ReadFile(run.MailPath()), placed);
  EXPECT_EQ(run.window.messages.back().caption, "Restore from a backup");
  // Once the run is cancelled, the restore from the menu: the backup, then the mail file.
  run.window.messageAnswers = {MessageAnswer::Yes};
  run.presenter.CancelClicked();
  while (run.presenter.State().State != RunState::Ended) run.window.RunLater();
  run.window.openAnswers = {run.BackupPath(), run.MailPath()};
  run.presenter.RestoreBackupClicked();
  EXPECT_EQ(ReadFile(run.MailPath()), kMail);
  const MessageRequest& told = run.window.messages.back();
  EXPECT_EQ(told.icon, MessageIcon::Information);
  // The count is of messages: only the one whose attachment was deleted differs from its original,
  // so 1 is put back and the other counts stay 0.
  EXPECT_EQ(told.text.rfind(run.MailPath() +
                                ":\n1 originals put back, 0 back already, 0 left as they are "
                                "(changed since), 0 without their cleaned message in the store.",
                            0),
            0u)
      << told.text;
}

}  // namespace
}  // namespace vantrel
