// The whole program in-process: ApplicationClass drives start, the message loop and end, the
// dialogs answer from a script, and the window is read while a message box is "open".
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include "help_text.h"
#include "program_fixture.h"

namespace vantrel {
namespace {

using testing::Find;

// Each message starts at a "From - " line and has no attachment, so a run needs no decisions and
// its output must equal these bytes. The tests therefore use the constant as both input and
// expected result, CR LF line ends included.
const QByteArray kTwoMessages =
    "From - Mon Jan 01 10:00:00 2024\r\n"
    "From: Ann <ann@example.org>\r\n"
    "To: Bob <bob@example.org>\r\n"
    "Subject: First\r\n"
    "\r\n"
    "Hello Bob.\r\n"
    "\r\n"
    "From - Tue Jan 02 11:00:00 2024\r\n"
    "From: Bob <bob@example.org>\r\n"
    "To: Ann <ann@example.org>\r\n"
    "Subject: Second\r\n"
    "\r\n"
    "Hello Ann.\r\n"
    "\r\n";

// What the window showed when a message box came up.
struct Snapshot {
  QString title;
  QString count;
  // The flags start false, so a snapshot that was never taken reads as a hidden window with an
  // empty title and fails the checks that expect something shown.
  bool processedShown = false;
  bool inProcessShown = false;
  bool toolbarShown = false;
  bool windowShown = false;
};

// Must be called while the message box is up, as the window changes afterwards. isVisible() is
// true only if the parents are visible too, so a label in a hidden window counts as not shown.
Snapshot Take(QWidget* window) {
  Snapshot s;
  if (window == nullptr) return s;
  s.title = window->windowTitle();
  s.count = Find<QLineEdit>(window, "textb_MailsProcessed")->text();
  s.processedShown = Find(window, "label_Processed")->isVisible();
  s.inProcessShown = Find(window, "label_InProcess")->isVisible();
  s.toolbarShown = Find(window, "toolb")->isVisible();
  s.windowShown = window->isVisible();
  return s;
}

class Program : public testing::ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    QDir().mkpath(scratch.Path("mail"));
  }

  // Answers the open dialog with `name` in the mail folder, written with `bytes`.
  QString ChooseMail(const QString& name, const QByteArray& bytes) {
    // The name may include a subfolder, such as "other/box", but that folder must already have
    // been made. Each call queues one answer; once the queue is used up, the next open dialog
    // counts as cancelled, which ends the run.
    const QString path = scratch.Path("mail/" + name);
    scratch.Write("mail/" + name, bytes);
    dialogs.files.push_back(path);
    return path;
  }

  // Reads the window when the message box with that caption comes up.
  void SnapshotAt(const QString& caption, Snapshot& into) {
    // The caption is copied because the handler outlives this call, but the snapshot is held by
    // reference and must live until RunProgram returns. This replaces any earlier handler, and if
    // the caption comes up twice the last snapshot stays.
    dialogs.onMessage = [caption, &into](const kit::MessageBoxSpec& spec) {
      if (spec.caption == caption) into = Take(spec.owner);
    };
  }
};

TEST_F(Program, PlainMailFileRunsToEndOfProcessAndCopiesEveryByte) {
  ChooseMail("Inbox.mbx", kTwoMessages);
  Snapshot atEnd;
  SnapshotAt("End of process", atEnd);

  EXPECT_EQ(RunProgram(), 0);

  EXPECT_EQ(dialogs.Captions(), std::vector<QString>{"End of process"});
  EXPECT_TRUE(dialogs.messages[0].text.startsWith(
      "The mail file\n" + scratch.Path("mail/Inbox.mbx") + "\nhas been processed."));
  EXPECT_TRUE(dialogs.messages[0].text.contains("2 messages, 0 attachments removed"));
  EXPECT_TRUE(dialogs.messages[0].text.contains("rename Inbox.new to Inbox.mbx."));
  EXPECT_TRUE(dialogs.messages[0].text.endsWith("Click OK to open the next mail file or folder."));
  // The first request takes the queued path; the second follows the OK and finds the queue empty.
  ASSERT_EQ(dialogs.fileRequests.size(), 2u) << "OK asks for the next one; none ends the program";
  EXPECT_EQ(dialogs.messages[0].icon, kit::MessageBoxIcon::None);
  EXPECT_EQ(atEnd.title, "Process mail attachments: Inbox.mbx");
  EXPECT_TRUE(atEnd.windowShown);
  EXPECT_EQ(atEnd.count, "2");
  EXPECT_TRUE(atEnd.processedShown) << "the end shows \"Mails processed:\" again";
  EXPECT_FALSE(atEnd.inProcessShown);
  EXPECT_EQ(scratch.Read("mail/Inbox.new"), kTwoMessages);
  EXPECT_EQ(scratch.Read("mail/Inbox.mbx"), kTwoMessages);
}

TEST_F(Program, FilesThatAreNoMboxGetFileFormatError) {
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  // Plain text, a file of zero bytes, and a separator line that is wrong only in its small "f",
  // which shows that the match is case-sensitive.
  const Case kCases[] = {{"diary.2024.txt", "Dear diary,\r\nnothing happened.\r\n"},
                         {"empty.mbox", ""},
                         {"lower.mbox", "from - Mon Jan 01 10:00:00 2024\r\n\r\n"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The dialogs live as long as the test, so without this the last caption could be one left by
    // the previous case.
    dialogs.messages.clear();
    const QString path = ChooseMail(c.name, c.bytes);
    EXPECT_EQ(RunProgram(), 0);
    const auto captions = dialogs.Captions();
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.back(), "File format error");
    const kit::MessageBoxSpec& error = dialogs.messages.back();
    EXPECT_EQ(error.icon, kit::MessageBoxIcon::Error);
    EXPECT_EQ(error.buttons, kit::MessageBoxButtons::Ok);
    EXPECT_EQ(error.text, path + "\n\n\ris not in Mbox format");
    EXPECT_EQ(scratch.Read("mail/" + QString(c.name)), c.bytes) << "the mail file is untouched";
    EXPECT_EQ(QDir(scratch.Path("mail")).entryList(QDir::Files), QStringList{c.name})
        << "nothing is left beside it";
    // The next case expects its own file to be the only one in the folder.
    QFile::remove(path);
  }
}

TEST_F(Program, MailFileNamedLikeItsNewFileIsRefusedUntouched) {
  // Inbox.mbx yields Inbox.new, so for this name source and result would be the same file.
  ChooseMail("Inbox.new", kTwoMessages);
  EXPECT_EQ(RunProgram(), 0);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].icon, kit::MessageBoxIcon::Error);
  EXPECT_TRUE(dialogs.messages[0].text.contains(scratch.Path("mail/Inbox.new")))
      << dialogs.messages[0].text.toStdString();
  EXPECT_EQ(scratch.Read("mail/Inbox.new"), kTwoMessages);
}

TEST_F(Program, CancelledOpenDialogEndsWithoutFilesAndMissingTemplateGivesMinusOne) {
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_FALSE(scratch.Exists("prog/Vantrel.ini"));
  EXPECT_TRUE(QDir(scratch.Path("mail")).isEmpty());

  // The request list still holds the one from the first run, so a count of 1 means that this run
  // asked for nothing.
  EXPECT_EQ(RunProgram({}, "ID_NoSuchForm"), -1);
  EXPECT_EQ(dialogs.fileRequests.size(), 1u) << "no run starts without a main window";
}

TEST_F(Program, SettingsFileRemembersTheFirstFolderOnly) {
  ChooseMail("Inbox", kTwoMessages);
  EXPECT_EQ(RunProgram(), 0);
  const QByteArray firstFolder = QFile::encodeName(scratch.Path("mail")) + "/";
  EXPECT_EQ(scratch.Read("prog/Vantrel.ini"), firstFolder + "\n");
  ASSERT_EQ(dialogs.fileRequests.size(), 2u);
  EXPECT_EQ(dialogs.fileRequests[0].initialFolder, QDir::homePath() + "/");
  // Cleared so that the indexes below count the second run's requests only.
  dialogs.fileRequests.clear();

  QDir().mkpath(scratch.Path("mail/other"));
  ChooseMail("other/box", kTwoMessages);
  EXPECT_EQ(RunProgram(), 0);
  ASSERT_EQ(dialogs.fileRequests.size(), 2u);
  // This request comes after mail/other/box was processed, yet it still starts in mail/, the
  // folder of the first run.
  EXPECT_EQ(dialogs.fileRequests[1].initialFolder, QString::fromUtf8(firstFolder));
  EXPECT_EQ(scratch.Read("prog/Vantrel.ini"), firstFolder + "\n");
}

TEST_F(Program, ToolbarNeedsInfoTxtAndOpensTheHelpText) {
  // The order matters: Info.txt stays in the scratch folder once written, so the pass without it
  // must come first.
  for (const bool withInfo : {false, true}) {
    SCOPED_TRACE(withInfo ? "with Info.txt" : "without Info.txt");
    // The file's presence alone brings up the toolbar; its content must not appear, since the text
    // compared below comes from HelpText.
    if (withInfo) scratch.Write("Info.txt", "not shown");
    QFile::remove(scratch.Path("mail/Inbox.new"));
    ChooseMail("Inbox", kTwoMessages);
    Snapshot atEnd;
    QStringList helpTexts;
    dialogs.onMessage = [&](const kit::MessageBoxSpec& spec) {
      atEnd = Take(spec.owner);
      if (!atEnd.toolbarShown) return;
      auto* toolbar = Find<QToolBar>(spec.owner, "toolb");
      for (int opening = 0; opening < 2; ++opening) {
        // Queued before the trigger because trigger() does not return while the modal help window
        // is open; the timer fires inside that window's own event loop and closes it. The second
        // round shows that the window can be opened again.
        QTimer::singleShot(0, [&helpTexts] {
          QWidget* info = QApplication::activeModalWidget();
          ASSERT_NE(info, nullptr);
          helpTexts << info->windowTitle() + "|" +
                           Find<QPlainTextEdit>(info, "textb_Info")->toPlainText();
          Find<QPushButton>(info, "cb_Done")->click();
        });
        toolbar->actions().front()->trigger();
      }
    };
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(atEnd.toolbarShown, withInfo);
    if (withInfo) {
      // The text widget gives back its lines separated by a bare LF, so the CR LF pairs in
      // HelpText are converted before comparing.
      const QString expected =
          "Application Information|" + QString::fromStdString(HelpText).replace("\r\n", "\n");
      EXPECT_EQ(helpTexts, QStringList({expected, expected}));
    }
  }
}

}  // namespace
}  // namespace vantrel
