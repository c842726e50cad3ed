// What a screen reader and a keyboard user get: every control's accessible name through
// Qt's QAccessible interface, long texts as tooltips, Return and Escape at a stop.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolBar>

#include "embedded_resources.h"
#include "form1.h"
#include "info_window.h"
#include "mail_fixture.h"
#include "program_fixture.h"

namespace vantrel {
namespace {

using testing::Find;

QString AccessibleName(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face != nullptr ? face->text(QAccessible::Name) : QStringLiteral("<none>");
}

// The length is passed along because a bitmap contains zero bytes, and a constructor looking for a
// terminator would stop at the first of them. The QByteArray takes its own copy, so the result
// does not depend on the resource's storage.
QByteArray BusyBitmap() {
  const auto bytes = resources::Get("bitmaps/busy101.bmp");
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The event goes straight to `target`, whichever widget has the focus, and sendEvent returns once
// the handlers have run. Callers can therefore check states on the next line, but after an arrow
// key has moved the focus they must pass `focusWidget()` to follow it. No key release is sent.
void Press(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

class Accessibility : public testing::ProgramFixture {
 protected:
  // Puts a mail at Inbox and queues its path as the answer to the open dialog. A test may write
  // another mail to the same path before RunProgram: the queued answer then leads to the new
  // content.
  void SetUp() override {
    ProgramFixture::SetUp();
    // The attachment is a real bitmap because the name table expects a preview, "Preview of
    // pic.bmp".
    scratch.Write("Inbox", testing::MailWithAttachments({{"pic.bmp", "image/bmp", BusyBitmap()}}));
    dialogs.files.push_back(scratch.Path("Inbox"));
  }
};

// Names are gathered while the program waits at its stop and compared after RunProgram has
// returned, so a wrong name does not keep the run from ending.
TEST_F(Accessibility, EveryControlIsNamedAtAStop) {
  struct Case {
    const char* control;
    const char* name;
  };
  // An input field is expected under its label's words without the colon: label_Date reads
  // "Date:", TextbDate reads "Date". The name of textb_MailsProcessed holds for a stop; at the end
  // of the run another is expected, which `countAtEnd` catches.
  const Case kCases[] = {
      {"TextbDate", "Date"},
      {"TextbSender", "Sender"},
      {"TextbRecipient", "Recipient"},
      {"TextbSubject", "Subject"},
      {"TextbFile", "File"},
      {"TextbMailSize", "In the Mail file"},
      {"TextbFileSize", "As a file on Disk"},
      {"textb_MailsProcessed", "Mail in Process"},
      {"label_Date", "Date:"},
      {"label_Sender", "Sender:"},
      {"label_Recipient", "Recipient:"},
      {"label_Subject", "Subject:"},
      {"label_File", "File:"},
      {"label_Size", "Size (KB):"},
      {"label_MailSize", "In the Mail file:"},
      {"label_FileSize", "As a file on Disk:"},
      {"label_Processed", "Mails processed:"},
      {"label_InProcess", "Mail in Process:"},
      {"label_Included", "File contained in a forwarded mail"},
      {"label_NoImage", "No Image "},
      {"label_Wait", "Wait Patiently"},
      {"label_Smaller", "Smaller"},
      {"label_Larger", "Larger"},
      {"pictb_1", "Preview of pic.bmp"},
      {"groupb_1", "Preview"},
      {"groupb_Resize", "Preview size"},
      {"slider", "Preview size"},
      {"cb_Resize", "Resize"},
      {"groupb_WhatToDo", "What to do"},
      {"groupb_ToDoChoice", "Choice for this attachment"},
      {"optb_Detach", "Detach from mail"},
      {"optb_Delete", "Delete from mail"},
      {"optb_Retain", "Keep in mail"},
      {"cb_DoIt", "Do it"},
      {"cb_Cancel", "Cancel"},
      {"pictbttn_Timer", "Busy indicator"},
      {"toolb", "Toolbar"},
  };
  std::vector<std::pair<std::string, QString>> names;
  QString help, helpText, done, countAtEnd;
  // Both start as the opposite of what is expected, so a step that did not run fails the test
  // rather than passing it by default.
  bool busyWhileShown = false, busyWhenHidden = true;
  // The count box is read while the end message is up, through the message's owner, because its
  // name is expected to have changed by then.
  dialogs.onMessage = [&](const kit::MessageBoxSpec& spec) {
    if (spec.caption == "End of process") {
      countAtEnd = AccessibleName(Find(spec.owner, "textb_MailsProcessed"));
    }
  };
  EXPECT_EQ(RunProgram({[&](QWidget* w) {
              for (const Case& c : kCases)
                names.emplace_back(c.control, AccessibleName(Find(w, c.control)));
              QToolBar* bar = Find<QToolBar>(w, "toolb");
              // The help action carries no text, just an icon, so the name has to come from the
              // button the toolbar made for it.
              help = AccessibleName(bar->widgetForAction(bar->actions().front()));

              QWidget* timer = Find(w, "pictbttn_Timer");
              // Read before show(): the indicator must not be announced as busy while it is
              // hidden, and must be once it appears.
              busyWhenHidden = QAccessible::queryAccessibleInterface(timer)->state().busy;
              timer->show();
              busyWhileShown = QAccessible::queryAccessibleInterface(timer)->state().busy;

              InfoForm info;
              InfoFormFDXStruct text{"Some help"};
              // Queued before the window opens, because OpenInformationWindow is what turns the
              // event loop with the window up. The lambda reads the names and then asks the window
              // to close, which lets that call return. It holds references to locals, so it has to
              // run before this step ends.
              QTimer::singleShot(0, [&] {
                QWidget* infoWindow = info.Widget();
                helpText = AccessibleName(Find<QPlainTextEdit>(infoWindow, "textb_Info"));
                done = AccessibleName(Find(infoWindow, "cb_Done"));
                info.RequestClose();
              });
              info.OpenInformationWindow(nullptr, &text);
              // Carries out the checked choice so that the run goes on to its end message, where
              // `countAtEnd` is filled.
              Find<QAbstractButton>(w, "cb_DoIt")->click();
            }}),
            0);
  // An assertion, since the loop below pairs both lists by index. If the stop was not reached,
  // `names` is empty and the loop alone would pass without checking anything.
  ASSERT_EQ(names.size(), std::size(kCases));
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i].second, kCases[i].name) << names[i].first;
  }
  EXPECT_EQ(help, "Help");
  EXPECT_EQ(helpText, "Help text");
  EXPECT_EQ(done, "Done");
  EXPECT_EQ(countAtEnd, "Mails processed") << "the count box follows the label shown";
  EXPECT_FALSE(busyWhenHidden);
  EXPECT_TRUE(busyWhileShown);
}

// Two attachments take three steps: Up and Return delete a.txt, the cancel at b.txt is answered No
// and leads back to the same stop, and Return there keeps b.txt.
TEST_F(Accessibility, ReturnPressesDoItOnlyAtAStopAndEscapeAsksToCancel) {
  scratch.Write("Inbox", testing::MailWithAttachments(
                             {{"a.txt", "text/plain", "one\n"}, {"b.txt", "text/plain", "two\n"}}));
  // Answers the cancel question of the second step.
  dialogs.answers = {kit::MessageBoxAnswer::No};
  bool defaultAtStop = false, escapeIsCancel = false, defaultAtEnd = true;
  dialogs.onMessage = [&](const kit::MessageBoxSpec& spec) {
    if (spec.caption == "End of process") {
      // Looked up while the end message is showing, when there is no longer a decision for Return
      // to carry out.
      defaultAtEnd = Find<QPushButton>(spec.owner, "cb_DoIt")->isDefault();
    }
  };
  QString secondFile;
  EXPECT_EQ(RunProgram({
                [&](QWidget* w) {
                  defaultAtStop = Find<QPushButton>(w, "cb_DoIt")->isDefault();
                  escapeIsCancel =
                      Find<QPushButton>(w, "cb_Cancel")->shortcut() == QKeySequence(Qt::Key_Escape);
                  // Arrow keys move the choice, Return carries it out.
                  QApplication::setActiveWindow(w);
                  QWidget* keep = Find(w, "optb_Retain");
                  keep->setFocus();
                  // From Keep, one step up is Delete. The focus moves with the choice, so the
                  // Return that follows goes to the widget focused by then, not to `keep`.
                  Press(keep, Qt::Key_Up);
                  Press(w->focusWidget(), Qt::Key_Return);
                },
                [&](QWidget* w) {
                  // The second attachment's name here shows that Return really carried out the
                  // first decision.
                  secondFile = Find<QLineEdit>(w, "TextbFile")->text();
                  Find<QAbstractButton>(w, "cb_Cancel")->click();  // answered No
                },
                [&](QWidget* w) { Press(Find(w, "optb_Retain"), Qt::Key_Return); },
            }),
            0);
  EXPECT_TRUE(defaultAtStop);
  EXPECT_FALSE(defaultAtEnd) << "no default button once the engine no longer waits";
  EXPECT_TRUE(escapeIsCancel);
  EXPECT_EQ(secondFile, "b.txt");
  // Attachments are looked for in their base64 form, as the mail holds them: "one\n" is b25lCg==
  // and "two\n" is dHdvCg==. The first must be gone, the second still there.
  const QByteArray result = scratch.Read("Inbox.new");
  EXPECT_FALSE(result.contains(QByteArray("one\n").toBase64())) << "Up from Keep chose Delete";
  EXPECT_TRUE(result.contains(QByteArray("two\n").toBase64()));
  EXPECT_EQ(dialogs.Captions(), (std::vector<QString>{"Cancel program", "End of process"}));
}

// Tab reaches the first choice, Detach, unchecked; Down from there picks Delete, and Return
// does what is checked.
TEST_F(Accessibility, TheArrowsPickTheChoiceWhereverTheFocusIs) {
  scratch.Write("Inbox", testing::MailWithAttachments({{"a.txt", "text/plain", "one\n"}}));
  bool deletePicked = false, detachLeft = true;
  EXPECT_EQ(RunProgram({
                [&](QWidget* w) {
                  QApplication::setActiveWindow(w);
                  QWidget* detach = Find(w, "optb_Detach");
                  detach->setFocus();
                  Press(detach, Qt::Key_Down);
                  // The check mark and the focus are tested together because the following key
                  // presses go to the focused widget. A choice that was checked without taking the
                  // focus would send them elsewhere.
                  deletePicked = Find<QRadioButton>(w, "optb_Delete")->isChecked() &&
                                 w->focusWidget() == Find(w, "optb_Delete");
                  Press(w->focusWidget(), Qt::Key_Down);  // Keep
                  Press(w->focusWidget(), Qt::Key_Up);    // Delete again
                  // Were Detach still checked, Return would ask for a place to save instead of
                  // deleting.
                  detachLeft = !Find<QRadioButton>(w, "optb_Detach")->isChecked();
                  Press(w->focusWidget(), Qt::Key_Return);
                },
            }),
            0);
  EXPECT_TRUE(deletePicked);
  EXPECT_TRUE(detachLeft);
  // The open dialog at the start and the one offered again at the end make two requests; a save
  // dialog in between would make a third.
  EXPECT_TRUE(dialogs.fileRequests.size() <= 2u) << "no save dialog: Delete was done";
  EXPECT_FALSE(scratch.Read("Inbox.new").contains(QByteArray("one\n").toBase64()));
}

// Works on the form alone, with no mail opened, so the field's text comes from SetText and nothing
// else.
TEST(FieldTooltip, ATextTooLongForItsFieldIsItsTooltip) {
  testing::EnsureApplication();
  testing::ScratchFolder scratch;
  testing::ScriptedDialogs dialogs;
  Form1 form{Form1Options{scratch.Dir(), {}}};
  ASSERT_TRUE(form.Create("ID_Form1", nullptr));
  auto* subject = Find<QLineEdit>(form.Widget(), "TextbSubject");
  form.SetText(Control::TextbSubject, "Short");
  EXPECT_EQ(subject->toolTip(), "");
  // Three hundred wide letters, far more than the field can show.
  const std::string longText(300, 'W');
  form.SetText(Control::TextbSubject, longText);
  EXPECT_EQ(subject->toolTip().toStdString(), longText);
  // A text that fits must also clear the tooltip of the one before, or the field would go on
  // explaining a subject that is no longer displayed.
  form.SetText(Control::TextbSubject, "Short again");
  EXPECT_EQ(subject->toolTip(), "");
  // Creating the form leaves a close request in the queue. It is handled here, while the form and
  // the scripted dialogs still exist.
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace vantrel
