// The rest of a file in one click through the real widgets: "Rest…" at a stop, the dialog's
// fields and OK, then the window stops only where the rule does not take the attachment.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <string>

#include "mail_fixture.h"
#include "program_fixture.h"
#include "walk_run.h"

namespace vantrel {
namespace {

using testing::Find;

// The dialog is a window of its own and not a child of the main window, so it is looked up among
// the top-level widgets. One that exists but is hidden does not count, so null means that no
// dialog is open, which the callers assert on.
QWidget* RestDialog() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == "RestForm" && top->isVisible()) return top;
  }
  return nullptr;
}

class RestWindow : public testing::ProgramFixture {
 protected:
  // Declared ahead of the attachments because members are initialised in this order and b_ and d_
  // copy it. The sizes are chosen around 1 KB: b_ has 3000 bytes and d_ 3004, while e_ is a PDF of
  // 9 bytes.
  const QByteArray big_ = QByteArray(3000, 'x');
  const testing::Attachment a_{"a.txt", "text/plain", "small\n"};
  const testing::Attachment b_{"b.pdf", "application/pdf", big_};
  const testing::Attachment c_{"c.txt", "text/plain", "also small\n"};
  const testing::Attachment d_{"d.pdf", "application/pdf", big_ + "more"};
  const testing::Attachment e_{"e.pdf", "application/pdf", "%PDF-1.4\n"};
};

// The rule is "delete PDFs above 1 KB". a_ goes although it is a small text file, since the choice
// also settles the stop at which the dialog was opened. After it b_ and d_ match and go without a
// stop, c_ fails on both counts, and e_ has the extension but not the size, so the window stops
// twice more.
TEST_F(RestWindow, DeleteTheRestLargerThan1KBOfPdfsInOneClick) {
  scratch.Write("Inbox", testing::MailWithAttachments({a_, b_, c_, d_, e_}));
  dialogs.files.push_back(scratch.Path("Inbox"));
  bool presetKeep = false, sizeShownEmpty = false;
  QString secondStop, thirdStop;
  QString progressAtStop;
  const int status = RunProgram({
      [&](QWidget* w) {
        // Queued before the click that opens the dialog: a zero timer fires only when an event
        // loop turns, and by then the dialog is up for RestDialog() to find.
        QTimer::singleShot(0, [&] {
          QWidget* dialog = RestDialog();
          ASSERT_NE(dialog, nullptr);
          presetKeep = Find<QRadioButton>(dialog, "optb_RestKeep")->isChecked();
          sizeShownEmpty = Find<QLineEdit>(dialog, "textb_LargerThan")->text().isEmpty();
          Find<QAbstractButton>(dialog, "optb_RestDelete")->click();
          Find<QLineEdit>(dialog, "textb_LargerThan")->setText("1");
          Find<QLineEdit>(dialog, "textb_Extensions")->setText("pdf");
          Find<QAbstractButton>(dialog, "cb_RestOk")->click();
        });
        Find<QAbstractButton>(w, "cb_Rest")->click();
      },
      [&](QWidget* w) {
        secondStop = Find<QLineEdit>(w, "TextbFile")->text();
        progressAtStop = Find<QLabel>(w, "label_RestProgress")->text();
        // No radio button is touched at this stop or the next, so the preset Keep applies and both
        // files stay in the expected mail.
        Find<QAbstractButton>(w, "cb_DoIt")->click();
      },
      [&](QWidget* w) {
        thirdStop = Find<QLineEdit>(w, "TextbFile")->text();
        Find<QAbstractButton>(w, "cb_DoIt")->click();
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(presetKeep);
  EXPECT_TRUE(sizeShownEmpty);
  EXPECT_EQ(secondStop, "c.txt");
  EXPECT_EQ(progressAtStop, "Message 1 of 1") << "the progress line gives way at a stop";
  EXPECT_EQ(thirdStop, "e.pdf");
  EXPECT_EQ(dialogs.Captions(), std::vector<QString>{"End of process"});

  // The expected mail is built with the kept attachments only. The listing of the removed ones is
  // then put in front of the closing boundary, so it comes as the last part, after c_ and e_.
  QByteArray expected = testing::MailWithAttachments({c_, e_});
  const QByteArray listing = QByteArray::fromStdString(testing::Crlf(testing::Listing(
      "--sep\n", {"a.txt\" was deleted", "b.pdf\" was deleted", "d.pdf\" was deleted"})));
  expected.insert(expected.indexOf("--sep--\r\n"), listing);
  EXPECT_EQ(scratch.Read("Inbox.new"), expected);
}

// Cancel in the dialog, or Escape: the stop stays as it was, and the following ones come.
TEST_F(RestWindow, TheDialogCancelledLeavesTheStopsAsTheyWere) {
  scratch.Write("Inbox", testing::MailWithAttachments({a_, b_}));
  dialogs.files.push_back(scratch.Path("Inbox"));
  QString afterCancel, afterEscape, next;
  // Only arms a timer and returns, so it has to be called before the click on cb_Rest. The pointer
  // is captured by value because the parameter is gone when the timer fires; the string literal
  // behind it lives on.
  const auto closeRestDialog = [](const char* how) {
    QTimer::singleShot(0, [how] {
      QWidget* dialog = RestDialog();
      ASSERT_NE(dialog, nullptr);
      // Delete is chosen before the dialog is left, so that a choice applied in spite of the
      // cancel would show up as a missing attachment in the new file.
      Find<QAbstractButton>(dialog, "optb_RestDelete")->click();
      if (std::string(how) == "Cancel") {
        Find<QAbstractButton>(dialog, "cb_RestCancel")->click();
      } else {
        // Sent straight to the dialog, so the result does not depend on which window has the
        // keyboard focus.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &escape);
      }
    });
  };
  const int status = RunProgram({
      [&](QWidget* w) {
        closeRestDialog("Cancel");
        Find<QAbstractButton>(w, "cb_Rest")->click();
        afterCancel = Find<QLineEdit>(w, "TextbFile")->text();
        closeRestDialog("Escape");
        Find<QAbstractButton>(w, "cb_Rest")->click();
        afterEscape = Find<QLineEdit>(w, "TextbFile")->text();
        Find<QAbstractButton>(w, "cb_DoIt")->click();
      },
      [&](QWidget* w) {
        next = Find<QLineEdit>(w, "TextbFile")->text();
        Find<QAbstractButton>(w, "cb_DoIt")->click();
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(afterCancel, "a.txt");
  EXPECT_EQ(afterEscape, "a.txt");
  EXPECT_EQ(next, "b.pdf");
  // Both attachments were passed with the preset Keep, so the new file must equal the old one byte
  // for byte.
  EXPECT_EQ(scratch.Read("Inbox.new"), scratch.Read("Inbox"));
}

// Stop in the middle of the rest, pressed while the window runs between its steps: the
// attachments done so far stay done, the rest of the mail goes into the new file as it is.
TEST_F(RestWindow, StopInTheMiddleOfTheRestKeepsWhatWasDoneAndCompletesTheNewFile) {
  QByteArray mail;
  // Two large files in each of 40 messages make 80 attachments, enough that work is left when Stop
  // is pressed. The subjects run from M0 to M39, which lets the last message be recognised at the
  // end.
  const int kMessages = 40;
  for (int i = 0; i < kMessages; ++i)
    mail += testing::MailWithAttachments({b_, d_}, "M" + QByteArray::number(i));
  scratch.Write("Inbox", mail);
  dialogs.files.push_back(scratch.Path("Inbox"));
  QString buttonDuringRest, progressDuringRest;
  bool stopped = false;
  // Declared before it is assigned so that the lambda can capture it by reference and queue itself
  // again. It, the window pointer and the flags are locals of the test, which outlive the
  // RunProgram call in which the timers fire.
  std::function<void()> stopWhenUnderWay;
  QWidget* window = nullptr;
  stopWhenUnderWay = [&] {
    // A few attachments in: the event loop has run between the steps to get here.
    const QString line = Find<QLabel>(window, "label_RestProgress")->text();
    // Nothing deleted yet: try again on the next turn of the event loop, which lets the window
    // work in between. A plain loop here would keep the run from advancing.
    if (!line.contains(" deleted")) return QTimer::singleShot(0, stopWhenUnderWay);
    buttonDuringRest = Find<QAbstractButton>(window, "cb_Cancel")->text();
    progressDuringRest = line;
    Find<QAbstractButton>(window, "cb_Cancel")->click();
    stopped = true;
  };
  // One step is enough: with nothing typed into the dialog's fields the rule takes each attachment
  // it meets, so no second stop comes.
  const int status = RunProgram({
      [&](QWidget* w) {
        window = w;
        QTimer::singleShot(0, [&] {
          QWidget* dialog = RestDialog();
          ASSERT_NE(dialog, nullptr);
          Find<QAbstractButton>(dialog, "optb_RestDelete")->click();
          Find<QAbstractButton>(dialog, "cb_RestOk")->click();
          QTimer::singleShot(0, stopWhenUnderWay);
        });
        Find<QAbstractButton>(w, "cb_Rest")->click();
      },
  });
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(buttonDuringRest, "Stop");
  EXPECT_TRUE(progressDuringRest.startsWith("Message ")) << progressDuringRest.toStdString();
  EXPECT_TRUE(progressDuringRest.contains(" of 40")) << progressDuringRest.toStdString();
  ASSERT_EQ(dialogs.Captions(), std::vector<QString>{"End of process"});
  const QString end = dialogs.messages[0].text;
  EXPECT_TRUE(end.contains("You stopped the run at message")) << end.toStdString();

  // Every message is in the new file: the first ones without their files, the others whole.
  const QByteArray written = scratch.Read("Inbox.new");
  const int deleted = written.count("\" was deleted");
  EXPECT_GT(deleted, 0);
  EXPECT_LT(deleted, 2 * kMessages) << "stopped before the end";
  // Each attachment carries this header once and loses it when deleted, so with 5 deleted 75 must
  // remain. Together with the count of "From - " lines this shows that no message was lost or
  // written twice.
  EXPECT_EQ(written.count("Content-Disposition: attachment;"), 2 * kMessages - deleted);
  EXPECT_EQ(written.count("From - Mon Jan 01 10:00:00 2024\r\n"), kMessages);
  EXPECT_TRUE(written.endsWith(testing::MailWithAttachments({b_, d_}, "M39")));
  EXPECT_TRUE(end.contains(QString::number(deleted) + " deleted.")) << end.toStdString();
}

// Vantrel.ini's NameTemplate= shown in the dialog's field, and what the rest detaches filed
// by it below the folder of the file the save dialog gave.
TEST_F(RestWindow, DetachTheRestFiledByTheNameTemplateOfTheSettingsFile) {
  // The first line of the settings file is the folder, so the template has to follow on a line of
  // its own.
  scratch.Write(
      "prog/Vantrel.ini",
      QByteArray::fromStdString(scratch.Dir() + "\nNameTemplate={date:%Y}/{fromname}/{name}\n"));
  scratch.Write("Inbox", testing::MailWithAttachments({a_, b_, c_}));
  QDir().mkpath(scratch.Path("saved"));
  dialogs.files.push_back(scratch.Path("Inbox"));
  // Answers are taken in order: the mail file to open, then the place for a.txt. None is queued
  // for b.pdf and c.txt, which must be filed without a dialog.
  dialogs.files.push_back(scratch.Path("saved/a.txt"));
  QString shownTemplate;
  const int status = RunProgram({
      [&](QWidget* w) {
        QTimer::singleShot(0, [&] {
          QWidget* dialog = RestDialog();
          ASSERT_NE(dialog, nullptr);
          shownTemplate = Find<QLineEdit>(dialog, "textb_NameTemplate")->text();
          Find<QAbstractButton>(dialog, "optb_RestDetach")->click();
          Find<QAbstractButton>(dialog, "cb_RestOk")->click();
        });
        Find<QAbstractButton>(w, "cb_Rest")->click();
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(shownTemplate, "{date:%Y}/{fromname}/{name}");
  // The file from the save dialog keeps the path given there. Its folder is the base for the
  // others: {date:%Y} gives 2024 and {fromname} gives Ann, so b.pdf lands in saved/2024/Ann/,
  // folders which the test does not create itself.
  EXPECT_EQ(scratch.Read("saved/a.txt"), a_.bytes);
  EXPECT_EQ(scratch.Read("saved/2024/Ann/b.pdf"), b_.bytes);
  EXPECT_EQ(scratch.Read("saved/2024/Ann/c.txt"), c_.bytes);
}

}  // namespace
}  // namespace vantrel
