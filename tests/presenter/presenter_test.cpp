// The presenter on a recording window: the run's start and end, the window at a stop, the
// busy indicator, and the dialogs of Detach and Cancel.
#include "run_presenter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backup_place.h"
#include "decision_mail.h"
#include "recording_window.h"
#include "walk_run.h"

namespace vantrel {
namespace {

using testing::Crlf;
using testing::Lines;
using testing::ReadFile;
using testing::RecordingWindow;
using testing::ScratchDir;
using testing::WriteFile;

// The presenter with a recording window on a mail file in a scratch folder.
struct PresenterRun {
  // Members are destroyed in reverse order, so the presenter goes before the window and the
  // settings it was built with, and the scratch folder goes last. Keep window and settings above
  // presenter, since its constructor takes both.
  ScratchDir dir;
  RecordingWindow window;
  NoSettings settings;
  RunPresenter presenter{window, settings};

  std::string MailPath() const { return dir.Path("Inbox.mbx"); }
  // The answer has to be queued before StartRun, because the open dialog comes up inside that call
  // and counts as cancelled when no answer waits. When Start returns, the run has already reached
  // its first stop, a question or its end, so tests can check the window at once.
  void Start(const std::string& mail) {
    WriteFile(MailPath(), mail);
    window.openAnswers.push_back(MailPath());
    presenter.StartRun();
  }
  void Choose(DecisionChoice choice) { presenter.ChoiceClicked(choice); }
  RunState State() { return presenter.State().State; }
};

// Two attachments come out of this mail, and the tests rely on their order: first a text file
// shown as dir/q_.txt, then h.bin in base64. A run therefore stops twice unless something ends it
// earlier.
const std::string kMail = testing::DecisionMail(
    "From: Ann <ann@example.org>\n"
    "To: bob@example.org\n"
    "Subject: Report\n"
    "Date: Mon, 12 Jan 2004 10:00:00 +0000\n");

// One message without attachments gives no stop, so the whole run happens inside Start. The 50
// bytes in the text are the mail itself: 32 for the From line, 12 for the subject line, 1 for the
// empty line and 5 for the body. Nothing is removed, so the size after is the same.
TEST(Presenter, ARunOpensTheChosenFileAndEndsWithEndOfProcess) {
  PresenterRun run;
  run.Start("From - Mon Jan 12 10:00:00 2004\nSubject: hi\n\nbody\n");
  ASSERT_EQ(run.window.openRequests.size(), 1u);
  EXPECT_EQ(run.window.openRequests[0].title, "Open Mail File");
  EXPECT_EQ(run.window.title, "Process mail attachments: Inbox.mbx");
  EXPECT_EQ(run.window.arrangeCalls, 1);
  ASSERT_EQ(run.window.Captions(), std::vector<std::string>{"End of process"});
  // What was done, under the real names; OK opens the next mail file, none chosen closes.
  EXPECT_EQ(run.window.messages[0].text,
            "The mail file\n" + run.MailPath() +
                "\nhas been processed.\n\n1 message, 0 attachments removed: 0 detached, 0 "
                "deleted.\n\n50 bytes before, 50 bytes after.\n\nThe new file\n" +
                run.dir.Path("Inbox.new") +
                "\nholds the result; the mail file Inbox.mbx is unchanged and remains the one "
                "your mail program uses.\n\nTo use the new file, put Inbox.mbx aside as your "
                "backup, then rename Inbox.new to Inbox.mbx.\n\nPut in place does this for you: "
                "Inbox.mbx goes into the backup folder\n" +
                run.dir.Path(backup::TodaysBackupFolderName()) +
                "\nand Inbox.new takes its place. Close your mail program first; Undo puts the "
                "original back.\n\nClick OK to open the next mail file or folder.");
  EXPECT_TRUE(run.window.Visible(Control::label_Processed));
  EXPECT_FALSE(run.window.Visible(Control::label_InProcess));
  EXPECT_EQ(run.window.Text(Control::TextbSubject), "");
  EXPECT_EQ(run.window.Text(Control::textb_MailsProcessed), "1");
  EXPECT_FALSE(run.window.closeRequested) << "OK does not quit";
  // Asking for the next mail file is deferred until RunLater, which is why there is one open
  // request and no wish to close before it. No second answer is queued, so this dialog counts as
  // cancelled and the window closes.
  run.window.RunLater();
  EXPECT_EQ(run.window.openRequests.size(), 2u) << "the next mail file is asked for";
  EXPECT_TRUE(run.window.closeRequested) << "none chosen";
  // A cancelled first dialog gives NoFileChosen, but a cancelled later one must not overwrite the
  // outcome of the run that has ended.
  EXPECT_EQ(run.presenter.State().Outcome, RunOutcome::Completed) << "the end stays as it was";
}

TEST(Presenter, TheNextMailFileIsRunAfterTheEnd) {
  PresenterRun run;
  run.Start(kMail);
  // ChoiceClicked only selects; DoItClicked carries the choice out and moves on to the next stop.
  // Keep is selected again at each new stop, so Delete has to be chosen for both attachments.
  run.presenter.ChoiceClicked(DecisionChoice::Delete);
  run.presenter.DoItClicked();
  run.presenter.ChoiceClicked(DecisionChoice::Delete);
  run.presenter.DoItClicked();
  ASSERT_EQ(run.State(), RunState::Ended);
  EXPECT_NE(run.window.messages.back().text.find("2 attachments removed: 0 detached, 2 deleted."),
            std::string::npos)
      << run.window.messages.back().text;
  WriteFile(run.dir.Path("Other.mbox"), kMail);
  // The answer must be waiting before RunLater, which opens the dialog and runs the chosen file up
  // to its first stop. Without it the window would close instead.
  run.window.openAnswers.push_back(run.dir.Path("Other.mbox"));
  run.window.RunLater();
  EXPECT_EQ(run.window.title, "Process mail attachments: Other.mbox");
  EXPECT_EQ(run.State(), RunState::Waiting);
  EXPECT_EQ(run.window.Text(Control::TextbFile), "dir/q_.txt");
  for (Control c : {Control::groupb_WhatToDo, Control::optb_Delete, Control::cb_DoIt,
                    Control::cb_Rest, Control::cb_Cancel, Control::groupb_ToDoChoice})
    EXPECT_TRUE(run.window.Visible(c)) << ControlName(c) << " hidden by the end before";
  EXPECT_EQ(run.window.Text(Control::label_RestProgress), "Message 1 of 1");
  EXPECT_FALSE(run.window.closeRequested);
}

// Built without PresenterRun, whose Start always queues a file. With nothing chosen the presenter
// neither arranges the window nor shows a message, and it asks to close within StartRun itself,
// without waiting for RunLater.
TEST(Presenter, NoFileChosenClosesTheWindowWithoutAMessage) {
  RecordingWindow window;
  NoSettings settings;
  RunPresenter presenter(window, settings);
  presenter.StartRun();  // the open dialog is cancelled
  EXPECT_EQ(presenter.State().Outcome, RunOutcome::NoFileChosen);
  EXPECT_TRUE(window.closeRequested);
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(window.arrangeCalls, 0);
}

// The text does not begin with a From line, so it is refused as a mail file. The error alone does
// not close the window: the next mail file is asked for first, and only that unanswered dialog
// leads to the close.
TEST(Presenter, AnErrorIsShownAndTheWindowCloses) {
  PresenterRun run;
  run.Start("Hello\n");
  ASSERT_EQ(run.window.Captions(), std::vector<std::string>{"File format error"});
  EXPECT_EQ(run.window.messages[0].icon, MessageIcon::Error);
  EXPECT_EQ(run.window.messages[0].kind, MessageKind::FormatError);
  EXPECT_FALSE(run.window.closeRequested);
  run.window.RunLater();  // the next mail file: none chosen
  EXPECT_TRUE(run.window.closeRequested);
}

TEST(Presenter, TheToolbarFollowsInfoTxtInTheWorkingDirectory) {
  ScratchDir dir;
  // The working directory belongs to the whole process, so it is put back at the end, before the
  // scratch folder it points to is destroyed. The checks in between are EXPECT and not ASSERT,
  // because a failing ASSERT would return early and leave later tests in a folder that is gone.
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.Root());
  {
    PresenterRun run;
    run.Start("From - Mon Jan 12 10:00:00 2004\n");
    EXPECT_FALSE(run.window.Visible(Control::toolb));
  }
  // An empty file is enough, as its presence decides and not its content. It lies in the working
  // directory, while each PresenterRun has its mail in a scratch folder of its own, so the toolbar
  // cannot be following a file beside the mail.
  WriteFile(dir.Path("Info.txt"), "");
  {
    PresenterRun run;
    run.Start("From - Mon Jan 12 10:00:00 2004\n");
    EXPECT_TRUE(run.window.Visible(Control::toolb));
  }
  std::filesystem::current_path(old);
}

TEST(Presenter, AStopShowsTheMessageAndTheAttachmentWithAllThreeChoices) {
  PresenterRun run;
  run.Start(kMail);
  ASSERT_EQ(run.State(), RunState::Waiting);
  EXPECT_EQ(run.window.Text(Control::TextbSender), "Ann <ann@example.org>");
  EXPECT_EQ(run.window.Text(Control::TextbRecipient), "bob@example.org");
  EXPECT_EQ(run.window.Text(Control::TextbSubject), "Report");
  EXPECT_FALSE(run.window.Text(Control::TextbDate).empty());
  EXPECT_EQ(run.window.Text(Control::textb_MailsProcessed), "1");
  EXPECT_EQ(run.window.Text(Control::TextbFile), "dir/q_.txt");
  EXPECT_EQ(run.window.Text(Control::TextbMailSize), "1");
  // The decoded file has only 12 bytes, so the figure is in a larger unit, and a small file must
  // show as 1 and not as 0.
  EXPECT_EQ(run.window.Text(Control::TextbFileSize), "1");
  // Keep is the preset at a stop, so DoItClicked without a choice before it keeps the attachment.
  // Other tests use this to step over a file.
  EXPECT_TRUE(run.window.Checked(Control::optb_Retain));
  EXPECT_FALSE(run.window.Visible(Control::label_Wait));
  EXPECT_FALSE(run.window.Visible(Control::label_Included));
  EXPECT_TRUE(run.window.Visible(Control::label_NoImage));
  for (Control c : {Control::optb_Detach, Control::optb_Delete, Control::optb_Retain,
                    Control::cb_DoIt, Control::groupb_ToDoChoice}) {
    EXPECT_TRUE(run.window.Visible(c)) << ControlName(c);
    EXPECT_TRUE(run.window.Enabled(c)) << ControlName(c);
  }
}

// What an earlier removal left (Thunderbird's detached and deleted parts as its own test
// helpers write them, and the listing) holds no file: the window does not stop at it and
// the new file is the mail file as it stands.
TEST(Presenter, APlaceholderOfARemovedAttachmentIsNoStop) {
  const std::string note =
      "\nYou deleted an attachment from this message. The original MIME headers for the "
      "attachment were:\n"
      "Content-Type: application/pdf;\n name=\"a.pdf\"\n"
      "Content-Transfer-Encoding: base64\n\n\n";
  // All three kinds of trace are in one mail: a detached part, a deleted part and a listing. If
  // any one of them were taken for a file, the run would wait there and the checks below would
  // fail. Crlf is applied to the whole text, notes and listing included, so the comparison with
  // the new file covers the line ends too.
  const std::string mail = Crlf(
      "From - Mon Jan 12 10:00:00 2004\n"
      "Subject: Report\n"
      "Content-Type: multipart/mixed; boundary=\"b\"\n\n"
      "--b\nContent-Type: text/plain\n\ntext\n"
      "--b\nContent-Type: application/pdf;\n name=\"a.pdf\"\n"
      "Content-Disposition: attachment; filename=\"a.pdf\"\n"
      "X-Mozilla-External-Attachment-URL: file:///tmp/a.pdf\n"
      "X-Mozilla-Altered: AttachmentDetached; date=\"Wed Oct 06 17:28:24 2010\"\n" +
      note +
      "--b\nContent-Type: text/x-moz-deleted; name=\"Deleted: b.pdf\"\n"
      "Content-Transfer-Encoding: 8bit\n"
      "Content-Disposition: inline; filename=\"Deleted: b.pdf\"\n"
      "X-Mozilla-Altered: AttachmentDeleted; date=\"Wed Oct 06 17:28:24 2010\"\n" +
      note + testing::Listing("--b\n", {"c.pdf\" was deleted"}) + "--b--\n\n");
  PresenterRun run;
  run.Start(mail);
  EXPECT_NE(run.State(), RunState::Waiting);
  EXPECT_EQ(run.window.Captions(), std::vector<std::string>{"End of process"});
  EXPECT_EQ(ReadFile(run.dir.Path("Inbox.new")), mail);
}

// in.txt lies in a message/rfc822 part and out.txt beside it in the outer mail. The inner file
// comes first, so the second stop shows whether the mark is taken away again and not just whether
// it is set.
TEST(Presenter, AFileInAForwardedMailIsMarkedAsSuchAndTheMarkGoesAfterIt) {
  PresenterRun run;
  run.Start(
      Crlf("From - Mon Jan 12 10:00:00 2004\n"
           "Content-Type: multipart/mixed; boundary=\"B\"\n\n"
           "--B\nContent-Type: message/rfc822\n\n"
           "Subject: inner\nContent-Type: multipart/mixed; boundary=\"I\"\n\n"
           "--I\nContent-Type: text/plain; name=\"in.txt\"\n\ninside\n--I--\n"
           "--B\nContent-Type: text/plain; name=\"out.txt\"\n\noutside\n--B--\n"));
  ASSERT_EQ(run.window.Text(Control::TextbFile), "in.txt");
  EXPECT_TRUE(run.window.Visible(Control::label_Included));
  run.presenter.DoItClicked();
  ASSERT_EQ(run.window.Text(Control::TextbFile), "out.txt");
  EXPECT_FALSE(run.window.Visible(Control::label_Included));
}

TEST(Presenter, TheBusyIndicatorTurnsFromTheStartOfEachDecode) {
  // 1200 lines of 76 characters, 91,200 in all, make the first decode long enough to turn the
  // indicator through three frames. The second part has a single short line and gets one frame.
  const std::string body1200 = Lines(std::string(1200 * 76, 'A'), {76});
  const std::string part =
      "Content-Type: image/jpeg; name=\"x.jpg\"\n"
      "Content-Transfer-Encoding: base64\n\n";
  PresenterRun run;
  run.Start(
      Crlf("From - Mon Jan 12 10:00:00 2004\n"
           "Content-Type: multipart/mixed; boundary=\"B\"\n\n"
           "--B\n" +
           part + body1200 + "--B\n" + part + "QUJD\n--B--\n"));
  EXPECT_EQ(run.window.busyFrames, (std::vector<int>{102, 103, 104}));
  EXPECT_FALSE(run.window.Visible(Control::pictbttn_Timer));
  EXPECT_TRUE(run.window.Visible(Control::label_NoImage));
  EXPECT_EQ(run.window.jpegPreviews.size(), 1u);
  run.presenter.DoItClicked();
  // The second decode begins again at 102 and does not go on from 104, so the frame count is reset
  // for each attachment.
  EXPECT_EQ(run.window.busyFrames, (std::vector<int>{102, 103, 104, 102}));
  EXPECT_EQ(run.window.jpegPreviews.size(), 2u);
}

TEST(Presenter, AnAttachmentTooLargeForMemoryCannotBeDetached) {
  PresenterRun run;
  // The limit has to be set before Start, because the first attachments are looked at inside that
  // call.
  run.presenter.State().Options.MaxDecodedBytes = 1;
  run.Start(kMail);
  run.presenter.DoItClicked();  // Keep the text file
  ASSERT_EQ(run.State(), RunState::Waiting);
  // Two files have been stopped at but there is one warning, so it belongs to h.bin; the text file
  // before it passed without one in spite of the limit of 1.
  EXPECT_EQ(run.window.Captions(), std::vector<std::string>{"Attachment too large"});
  EXPECT_EQ(run.window.messages[0].icon, MessageIcon::Warning);
  EXPECT_FALSE(run.window.Enabled(Control::optb_Detach));
  EXPECT_TRUE(run.window.Enabled(Control::optb_Delete));
  // The recording window lets a disabled choice through, so this checks the presenter's own
  // refusal: it tells the user, stays at the stop and never opens the save dialog.
  run.Choose(DecisionChoice::Detach);
  EXPECT_EQ(run.presenter.DoItClicked(), DecisionResult::StillWaiting);
  EXPECT_EQ(run.window.messages.back().kind, MessageKind::DetachUnavailable);
  EXPECT_TRUE(run.window.saveRequests.empty());
}

// The save dialog lists the files of the name's type: its extension after the last dot.
TEST(Presenter, TheSaveDialogFiltersByTheLastExtension) {
  PresenterRun run;
  run.Start(
      Crlf("From - Mon Jan 12 10:00:00 2004\nContent-Type: multipart/mixed; "
           "boundary=\"B\"\n\n--B\nContent-Type: application/pdf; name=\"Invoice no. 4711 "
           "\xE2\x80\x93 99 \xE2\x82\xAC.PDF\"\nContent-Transfer-Encoding: base64\n\n"
           "SGVsbG8=\n--B--\n"));
  ASSERT_EQ(run.State(), RunState::Waiting);
  run.Choose(DecisionChoice::Detach);
  run.presenter.DoItClicked();  // the dialog is cancelled
  ASSERT_EQ(run.window.saveRequests.size(), 1u);
  // The name has an earlier dot in "no. 4711", which must not start the extension, and the
  // capitals of .PDF become lower case in the pattern.
  EXPECT_EQ(run.window.saveRequests[0].filterPattern, "pdf");
}

TEST(Presenter, DetachAsksBeforeOverwritingAndTheDialogStartsWhereTheLastSaveWent) {
  PresenterRun run;
  WriteFile(run.dir.Path("q.txt"), "old");
  run.Start(kMail);
  ASSERT_EQ(run.State(), RunState::Waiting);

  run.Choose(DecisionChoice::Detach);
  run.presenter.DoItClicked();  // the dialog is cancelled
  run.window.saveAnswers.push_back(run.dir.Path("q.txt"));
  run.presenter.DoItClicked();  // the file exists: No
  // An unanswered save dialog counts as cancelled and an unanswered question as No. The first try
  // gives one "Save" message; the second gives the overwrite question and then, after the No, the
  // same "Save" message again, hence three captions.
  EXPECT_EQ(run.window.Captions(), (std::vector<std::string>{"Save", "File Overwrite", "Save"}));
  EXPECT_EQ(run.window.messages[0].text, "Save Cancelled. Renew selection");
  EXPECT_EQ(run.window.messages[1].text,
            "File " + run.dir.Path("q.txt") + " already exists\n\nOverwrite?");
  EXPECT_EQ(run.window.messages[1].buttons, MessageButtons::YesNo);
  EXPECT_EQ(ReadFile(run.dir.Path("q.txt")), "old");
  EXPECT_EQ(run.State(), RunState::Waiting);

  run.window.saveAnswers.push_back(run.dir.Path("q.txt"));
  run.window.messageAnswers.push_back(MessageAnswer::Yes);
  EXPECT_EQ(run.presenter.DoItClicked(), DecisionResult::CarriedOut);
  // The bytes are saved as decoded: E9 stays a single byte and is not turned into UTF-8.
  EXPECT_EQ(ReadFile(run.dir.Path("q.txt")), "caf\xE9 au lait");
  ASSERT_EQ(run.window.saveRequests.size(), 3u);
  const FileDialogRequest& first = run.window.saveRequests[0];
  EXPECT_EQ(first.title, "Save File");
  // The window shows dir/q_.txt, but the dialog is offered the last part of the name only. The
  // underscore stands for the control character 01 that the name has in the mail.
  EXPECT_EQ(first.proposedName, "q_.txt");
  EXPECT_EQ(first.filterPattern, "txt");
  EXPECT_EQ(first.initialFolder, "");

  // The next attachment: Keep is chosen again, and the dialog starts in the last folder.
  EXPECT_TRUE(run.window.Checked(Control::optb_Retain));
  run.Choose(DecisionChoice::Detach);
  run.presenter.DoItClicked();
  // The folder is kept with its closing slash. This last dialog has no answer queued and is
  // cancelled, but its request is recorded all the same.
  EXPECT_EQ(run.window.saveRequests.back().initialFolder, run.dir.Root().string() + "/");
}

// Private mail gives a private file, whatever the umask leaves open.
TEST(Presenter, AFileSavedFromPrivateMailIsPrivate) {
  PresenterRun run;
  // Written once here so that there is a file to chmod. Start writes the same bytes to the same
  // path again, and the mode has to survive that for the test to mean anything.
  WriteFile(run.MailPath(), kMail);
  ASSERT_EQ(chmod(run.MailPath().c_str(), 0600), 0);
  // Under this umask a file created with the usual 0666 would come out as 0644, so the 0600
  // expected below cannot be the umask's doing.
  const mode_t saved = umask(022);
  run.Start(kMail);
  run.window.saveAnswers.push_back(run.dir.Path("q.txt"));
  run.Choose(DecisionChoice::Detach);
  const DecisionResult result = run.presenter.DoItClicked();
  // The umask holds for the whole process, so it is restored before the result is asserted; a
  // failing ASSERT returns at once and would leave it changed for later tests.
  umask(saved);
  ASSERT_EQ(result, DecisionResult::CarriedOut);
  struct stat st {};
  ASSERT_EQ(stat(run.dir.Path("q.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Presenter, AFailedSaveNamesThePathAndTheReason) {
  PresenterRun run;
  run.Start(kMail);
  const std::string path = run.dir.Path("no such folder/q.txt");
  run.window.saveAnswers.push_back(path);
  run.Choose(DecisionChoice::Detach);
  // A save that fails must not count as a decision: the run stays at the same attachment, so the
  // user can choose another place.
  EXPECT_EQ(run.presenter.DoItClicked(), DecisionResult::StillWaiting);
  const MessageRequest& told = run.window.messages.back();
  EXPECT_EQ(told.kind, MessageKind::SaveFailed);
  EXPECT_EQ(told.icon, MessageIcon::Error);
  EXPECT_NE(told.text.find(path), std::string::npos) << told.text;
  EXPECT_NE(told.text.find("No such file or directory"), std::string::npos) << told.text;
}

TEST(Presenter, CancelAskedNoGoesOnAndYesLeavesACompleteNewFile) {
  PresenterRun run;
  run.Start(kMail);
  run.presenter.ChoiceClicked(DecisionChoice::Delete);
  // No answer is queued, so the question counts as answered No. Delete, chosen before it, must
  // still be selected afterwards, as DoItClicked below relies on it.
  run.presenter.CancelClicked();  // No
  EXPECT_EQ(run.window.Captions().back(), "Cancel program");
  EXPECT_EQ(run.window.messages.back().text,
            "What was done so far is kept, and the rest of the mail file goes into the new file\n" +
                run.dir.Path("Inbox.new") +
                "\nas it is, so that it holds every message.\n\nCancel anyway?");
  EXPECT_EQ(run.State(), RunState::Waiting);
  EXPECT_FALSE(run.window.closeRequested);
  run.presenter.DoItClicked();  // Delete q.txt

  run.window.messageAnswers.push_back(MessageAnswer::Yes);
  run.presenter.CancelClicked();
  run.window.RunLater();
  EXPECT_EQ(run.presenter.State().Outcome, RunOutcome::Completed);
  EXPECT_EQ(run.window.Captions().back(), "End of process");
  EXPECT_NE(run.window.messages.back().text.find("You stopped the run at message 1"),
            std::string::npos);
  EXPECT_NE(run.window.messages.back().text.find("1 attachment removed: 0 detached, 1 deleted."),
            std::string::npos);
  // h.bin is in the new file as it was, and the new file ends as the mail file does.
  const std::string written = ReadFile(run.dir.Path("Inbox.new"));
  EXPECT_NE(written.find("h.bin"), std::string::npos);
  EXPECT_NE(written.find("SGVsbG8=\r\n"), std::string::npos) << written;
  EXPECT_TRUE(written.ends_with("--B--\r\n")) << written;
  // The name is searched for together with the header that follows it in the part, so a mere
  // mention of the deleted file elsewhere in the new file does not fail the check.
  EXPECT_EQ(written.find("q\x01.txt\"\r\nContent-Transfer"), std::string::npos);
  EXPECT_TRUE(run.window.closeRequested);
}

TEST(Presenter, AnEarlierNewFileIsNeverWrittenIntoAndTheUserIsAsked) {
  for (const MessageAnswer answer :
       {MessageAnswer::Cancel, MessageAnswer::No, MessageAnswer::Yes}) {
    SCOPED_TRACE(static_cast<int>(answer));
    PresenterRun run;
    // The earlier result is itself a mail with attachments, so that opening it in the Yes case
    // also reaches a stop.
    WriteFile(run.dir.Path("Inbox.new"), kMail);
    run.window.messageAnswers.push_back(answer);
    run.Start(kMail);
    ASSERT_EQ(run.window.messages.size(), 1u);
    const MessageRequest& asked = run.window.messages[0];
    EXPECT_EQ(asked.kind, MessageKind::EarlierResult);
    EXPECT_EQ(asked.buttons, MessageButtons::ThreeWays);
    // The captions stand in the order Yes, No, Cancel: Yes opens the earlier result, No starts
    // anew. The branches below depend on this order.
    EXPECT_EQ(asked.choices,
              (std::vector<std::string>{"Open the earlier result", "Start anew", "Cancel"}));
    if (answer == MessageAnswer::Cancel) {
      EXPECT_NE(run.State(), RunState::Waiting);
      EXPECT_FALSE(std::filesystem::exists(run.dir.Path("Inbox (2).new")));
      run.window.RunLater();
      EXPECT_EQ(run.window.openRequests.size(), 2u) << "another may be chosen";
    } else if (answer == MessageAnswer::No) {
      // Moved aside; the mail file is run anew into Inbox.new.
      ASSERT_EQ(run.State(), RunState::Waiting);
      // Inbox (2).new is the first free name beside Inbox.new. Here it receives the earlier
      // result, while in the Yes case the same name is given to the new result.
      EXPECT_EQ(ReadFile(run.dir.Path("Inbox (2).new")), kMail);
      EXPECT_EQ(run.presenter.State().MailFilePath, run.MailPath());
      EXPECT_EQ(run.presenter.State().NewFilePath, run.dir.Path("Inbox.new"));
    } else {
      // The earlier result is the mail file now; its own result goes beside it.
      ASSERT_EQ(run.State(), RunState::Waiting);
      EXPECT_EQ(ReadFile(run.dir.Path("Inbox.new")), kMail);
      EXPECT_EQ(run.presenter.State().MailFilePath, run.dir.Path("Inbox.new"));
      EXPECT_EQ(run.presenter.State().NewFilePath, run.dir.Path("Inbox (2).new"));
    }
  }
}

}  // namespace
}  // namespace vantrel
