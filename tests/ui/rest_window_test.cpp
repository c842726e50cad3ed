// The rest of a file in one click through the real widgets: "Rest…" at a stop, the dialog's
// fields and OK, then the window stops only where the rule does not take the attachment.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <string>

#include "mail_fixture.h"
#include "program_fixture.h"
#include "walk_run.h"

namespace vantrel {
namespace {

using testing::Find;

QWidget* RestDialog() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == "RestForm" && top->isVisible()) return top;
  }
  return nullptr;
}

class RestWindow : public testing::ProgramFixture {
 protected:
  const QByteArray big_ = QByteArray(3000, 'x');
  const testing::Attachment a_{"a.txt", "text/plain", "small\n"};
  const testing::Attachment b_{"b.pdf", "application/pdf", big_};
  const testing::Attachment c_{"c.txt", "text/plain", "also small\n"};
  const testing::Attachment d_{"d.pdf", "application/pdf", big_ + "more"};
  const testing::Attachment e_{"e.pdf", "application/pdf", "%PDF-1.4\n"};
};

TEST_F(RestWindow, DeleteTheRestLargerThan1KBOfPdfsInOneClick) {
  scratch.Write("Inbox", testing::MailWithAttachments({a_, b_, c_, d_, e_}));
  dialogs.files.push_back(scratch.Path("Inbox"));
  bool presetKeep = false, sizeShownEmpty = false;
  QString secondStop, thirdStop;
  bool progressHiddenAtStop = false;
  const int status = RunProgram({
      [&](QWidget* w) {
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
        progressHiddenAtStop = Find(w, "label_RestProgress")->isHidden();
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
  EXPECT_TRUE(progressHiddenAtStop);
  EXPECT_EQ(thirdStop, "e.pdf");
  EXPECT_EQ(dialogs.Captions(), std::vector<QString>{"End of process"});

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
  const auto closeRestDialog = [](const char* how) {
    QTimer::singleShot(0, [how] {
      QWidget* dialog = RestDialog();
      ASSERT_NE(dialog, nullptr);
      Find<QAbstractButton>(dialog, "optb_RestDelete")->click();
      if (std::string(how) == "Cancel") {
        Find<QAbstractButton>(dialog, "cb_RestCancel")->click();
      } else {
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
  EXPECT_EQ(scratch.Read("Inbox.new"), scratch.Read("Inbox"));
}

// Vantrel.ini's NameTemplate= shown in the dialog's field, and what the rest detaches filed
// by it below the folder of the file the save dialog gave.
TEST_F(RestWindow, DetachTheRestFiledByTheNameTemplateOfTheSettingsFile) {
  scratch.Write(
      "prog/Vantrel.ini",
      QByteArray::fromStdString(scratch.Dir() + "\nNameTemplate={date:%Y}/{fromname}/{name}\n"));
  scratch.Write("Inbox", testing::MailWithAttachments({a_, b_, c_}));
  QDir().mkpath(scratch.Path("saved"));
  dialogs.files.push_back(scratch.Path("Inbox"));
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
  EXPECT_EQ(scratch.Read("saved/a.txt"), a_.bytes);
  EXPECT_EQ(scratch.Read("saved/2024/Ann/b.pdf"), b_.bytes);
  EXPECT_EQ(scratch.Read("saved/2024/Ann/c.txt"), c_.bytes);
}

}  // namespace
}  // namespace vantrel
