// A Maildir in the whole program, through the real widgets: opened by its path on the
// command line and chosen in the open dialog, decided at each stop, cancelled.
#include <gtest/gtest.h>

#include <filesystem>

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "mail_fixture.h"
#include "program_fixture.h"

namespace vantrel {
namespace {

using testing::Find;

const QByteArray kNotes = "Hello, world!\n";
// Makes 800 characters of base64, several lines of a mail. The first test looks for the leading
// 76, the longest line MIME allows, so line breaks in the mail cannot hide a match.
const QByteArray kPicture(600, 'p');

// A message of its own file: the mail fixture without its separator line.
QByteArray Message(const QByteArray& subject) {
  const QByteArray mail = testing::MailWithAttachments(
      {{"notes.txt", "text/plain", kNotes}, {"pic.bin", "application/octet-stream", kPicture}},
      subject);
  // Cuts after the first newline, which drops the "From " line that separates mails in an mbox
  // file; a Maildir message has none.
  return mail.mid(mail.indexOf('\n') + 1);
}

class FolderWindow : public testing::ProgramFixture {
 protected:
  // Builds the three folders that make up a Maildir, with one message already seen (in cur, flag S
  // after ":2,") and one still in new. With two attachments in each message, a full run has four
  // stops.
  void SetUp() override {
    ProgramFixture::SetUp();
    QDir().mkpath(scratch.Path("Mail/tmp"));
    QDir().mkpath(scratch.Path("Mail/new"));
    QDir().mkpath(scratch.Path("Mail/cur"));
    scratch.Write("Mail/cur/1.host:2,S", Message("One"));
    scratch.Write("Mail/new/2.host", Message("Two"));
  }
  static void Click(QWidget* window, const char* name) {
    Find<QAbstractButton>(window, name)->click();
  }
  static QString Field(QWidget* window, const char* name) {
    return Find<QLineEdit>(window, name)->text();
  }
  // True when both paths lead to the same file on disk, as hard links do. Comparing the bytes
  // could not tell a link from a copy.
  bool Linked(const QString& a, const QString& b) const {
    return std::filesystem::equivalent(scratch.Path(a).toStdString(),
                                       scratch.Path(b).toStdString());
  }
};

TEST_F(FolderWindow, AMaildirOnTheCommandLineOpensWithoutTheDialog) {
  pathToOpen = scratch.Path("Mail").toStdString();
  QString title, count, secondCount;
  const int status = RunProgram({
      [&](QWidget* w) {
        title = w->windowTitle();
        count = Field(w, "textb_MailsProcessed");
        EXPECT_EQ(Field(w, "TextbFile"), "notes.txt");
        Click(w, "optb_Detach");
        // Queued before the click on "Do it", because that click is what raises the save dialog.
        // No open dialog comes first here, so this is the first path handed out.
        dialogs.files.push_back(scratch.Path("notes.txt"));
        Click(w, "cb_DoIt");
      },
      [&](QWidget* w) {
        EXPECT_EQ(Field(w, "TextbFile"), "pic.bin");
        Click(w, "optb_Delete");
        Click(w, "cb_DoIt");
      },
      [&](QWidget* w) {
        // The box counts messages, not attachments: the third stop is the first one in message
        // "Two", so it reads 2.
        secondCount = Field(w, "textb_MailsProcessed");
        EXPECT_EQ(Field(w, "TextbSubject"), "Two");
        // The previous stop chose Delete; a new stop must start at Keep again, so that pressing
        // "Do it" without a choice loses nothing.
        EXPECT_TRUE(Find<QRadioButton>(w, "optb_Retain")->isChecked());
        Click(w, "cb_DoIt");
      },
      [&](QWidget* w) { Click(w, "cb_DoIt"); },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(title, "Process mail attachments: Mail");
  EXPECT_EQ(count, "1");
  EXPECT_EQ(secondCount, "2");
  ASSERT_EQ(dialogs.fileRequests.size(), 2u);
  EXPECT_EQ(dialogs.fileRequests[0].mode, kit::FileDialogMode::Save) << "no open dialog";
  EXPECT_EQ(dialogs.fileRequests[1].mode, kit::FileDialogMode::Open) << "the next, at the end";
  EXPECT_EQ(dialogs.Captions(), std::vector<QString>{"End of process"});
  EXPECT_TRUE(dialogs.messages[0].text.contains(scratch.Path("Mail.new")));
  EXPECT_EQ(scratch.Read("notes.txt"), kNotes);

  const QByteArray first = scratch.Read("Mail.new/cur/1.host:2,S");
  EXPECT_TRUE(first.contains("Attachment \"notes.txt\" was saved in: "));
  EXPECT_TRUE(first.contains("Attachment \"pic.bin\" was deleted"));
  // The note about the deletion is not enough: the encoded content must be gone as well.
  EXPECT_FALSE(first.contains(kPicture.toBase64().left(76)));
  EXPECT_EQ(scratch.Read("Mail.new/new/2.host"), Message("Two"));
  // With all its attachments kept, a message appears in the copy as a link to the original file
  // rather than a rewritten one.
  EXPECT_TRUE(Linked("Mail/new/2.host", "Mail.new/new/2.host"));
  EXPECT_EQ(scratch.Read("Mail/cur/1.host:2,S"), Message("One")) << "the Maildir is only read";
  // Neither the source nor the copy may keep work files in tmp after the run.
  EXPECT_TRUE(QDir(scratch.Path("Mail/tmp")).isEmpty());
  EXPECT_TRUE(QDir(scratch.Path("Mail.new/tmp")).isEmpty());
}

TEST_F(FolderWindow, AMaildirChosenInTheOpenDialogAndCancelledLeavesEveryMessageInTheCopy) {
  dialogs.files.push_back(scratch.Path("Mail"));
  bool opensMaildir = false, opensPlainFolder = true;
  // Asks the dialog's own test for folders about a Maildir and about its cur folder, which holds
  // mail but lacks the three subfolders. The assertion comes first because calling an empty
  // function would throw.
  dialogs.onFile = [&](const kit::FileDialogSpec& spec) {
    ASSERT_TRUE(spec.opensFolder);
    opensMaildir = spec.opensFolder(scratch.Path("Mail"));
    opensPlainFolder = spec.opensFolder(scratch.Path("Mail/cur"));
  };
  dialogs.answers = {kit::MessageBoxAnswer::Yes};
  // Deletes the first attachment of message "One", then cancels at its second, so the message on
  // display is half decided.
  const int status = RunProgram({
      [&](QWidget* w) {
        Click(w, "optb_Delete");
        Click(w, "cb_DoIt");
      },
      [&](QWidget* w) { Click(w, "cb_Cancel"); },
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(opensMaildir);
  EXPECT_FALSE(opensPlainFolder);
  EXPECT_EQ(dialogs.Captions(), (std::vector<QString>{"Cancel program", "End of process"}));
  EXPECT_TRUE(
      dialogs.messages[0].text.endsWith("so that it holds every message.\n\nCancel anyway?"));
  EXPECT_TRUE(scratch.Read("Mail.new/cur/1.host:2,S").contains("\" was deleted"))
      << "what was done in the message on display is kept";
  // One of the two attachments remains: notes.txt was deleted, while pic.bin was still undecided
  // and stays in.
  EXPECT_EQ(scratch.Read("Mail.new/cur/1.host:2,S").count("Content-Disposition: attachment"), 1);
  // The run did not get as far as this message, yet the copy must hold it unchanged.
  EXPECT_EQ(scratch.Read("Mail.new/new/2.host"), Message("Two"));
}

}  // namespace
}  // namespace vantrel
