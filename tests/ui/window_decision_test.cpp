// Decisions through the real widgets: the engine stops at each attachment, the test clicks
// the radio buttons, "Do it" and "Cancel" from inside the message loop, as a user would.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "embedded_resources.h"
#include "mail_fixture.h"
#include "program_fixture.h"

namespace vantrel {
namespace {

using testing::Find;

const QByteArray kNotes = "Hello, world!\n";

// A picture the program carries in itself, copied into a byte array so that it can be mailed as an
// attachment with a preview.
QByteArray BusyBitmap() {
  const auto bytes = resources::Get("bitmaps/busy101.bmp");
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The fields of the window at a stop.
struct Stop {
  QString file, mailSize, fileSize, subject;
  bool decisionShown = false, keepChecked = false, pictureShown = false, waitShown = false;
  // Kept apart from pictureShown, since a label can be visible without holding a picture.
  bool hasPicture = false;
};

// Copies the values out at once, because the same widgets show the next attachment as soon as this
// one is decided.
Stop Read(QWidget* w) {
  Stop s;
  s.file = Find<QLineEdit>(w, "TextbFile")->text();
  s.mailSize = Find<QLineEdit>(w, "TextbMailSize")->text();
  s.fileSize = Find<QLineEdit>(w, "TextbFileSize")->text();
  s.subject = Find<QLineEdit>(w, "TextbSubject")->text();
  // Both are needed for a decision: the choices in view and a button that can be pressed.
  s.decisionShown = Find(w, "optb_Detach")->isVisible() && Find(w, "cb_DoIt")->isEnabled();
  s.keepChecked = Find<QRadioButton>(w, "optb_Retain")->isChecked();
  s.pictureShown = Find(w, "pictb_1")->isVisible();
  s.hasPicture = !Find<QLabel>(w, "pictb_1")->pixmap().isNull();
  s.waitShown = Find(w, "label_Wait")->isVisible();
  return s;
}

class WindowDecision : public testing::ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    QDir().mkpath(scratch.Path("saved"));
    scratch.Write("Inbox", testing::MailWithAttachments({{"notes.txt", "text/plain", kNotes},
                                                         {"pic.bmp", "image/bmp", BusyBitmap()}}));
    // The first answer in the queue is the mail file to open. Tests add the save paths behind it,
    // in the order in which the dialogs will ask.
    dialogs.files.push_back(scratch.Path("Inbox"));
  }

  // The name must be that of a button in the window, as Find returns null otherwise. click() has
  // no effect on a disabled button, so a test cannot force a decision that a user could not make.
  static void Click(QWidget* window, const char* name) {
    Find<QAbstractButton>(window, name)->click();
  }
};

TEST_F(WindowDecision, DetachThenDeleteThroughTheWidgets) {
  Stop first, second;
  const int status = RunProgram({
      [&](QWidget* w) {
        first = Read(w);
        Click(w, "optb_Detach");
        // Has to be in the queue before "Do it" is clicked, or the save dialog would find it empty
        // and count as cancelled.
        dialogs.files.push_back(scratch.Path("saved/notes.txt"));
        Click(w, "cb_DoIt");
      },
      [&](QWidget* w) {
        second = Read(w);
        Click(w, "optb_Delete");
        Click(w, "cb_DoIt");
      },
  });
  EXPECT_EQ(status, 0);

  EXPECT_EQ(first.file, "notes.txt");
  EXPECT_EQ(first.subject, "Pictures");
  EXPECT_EQ(first.mailSize, "1");
  // The notes are only 14 bytes long: a small file is shown as 1, not as 0.
  EXPECT_EQ(first.fileSize, "1");
  EXPECT_TRUE(first.decisionShown);
  EXPECT_TRUE(first.keepChecked);
  EXPECT_FALSE(first.waitShown);
  EXPECT_FALSE(first.pictureShown);

  EXPECT_EQ(second.file, "pic.bmp");
  EXPECT_TRUE(second.keepChecked) << "every attachment starts at \"Keep in mail\"";
  EXPECT_TRUE(second.pictureShown);
  EXPECT_TRUE(second.hasPicture);

  // The third request meets an empty queue and is therefore cancelled, so the program ends instead
  // of taking another mail file.
  ASSERT_EQ(dialogs.fileRequests.size(), 3u) << "open, save, and the next file at the end";
  EXPECT_EQ(dialogs.fileRequests[1].mode, kit::FileDialogMode::Save);
  EXPECT_EQ(dialogs.fileRequests[1].title, "Save File");
  EXPECT_EQ(dialogs.fileRequests[1].proposedName, "notes.txt");
  EXPECT_EQ(dialogs.fileRequests[1].initialFolder, QDir::homePath() + "/")
      << "before the first save: the folder the dialog was made with";
  EXPECT_EQ(dialogs.fileRequests[1].filterPattern, "*.txt");
  EXPECT_EQ(scratch.Read("saved/notes.txt"), kNotes);

  const QByteArray result = scratch.Read("Inbox.new");
  EXPECT_TRUE(result.contains("RemovedAttachments.txt"));
  EXPECT_TRUE(result.contains("notes.txt"));
  // The 14 bytes encode to 20 characters, which fit on one line, so the whole text can be searched
  // for. The bitmap's encoding is broken into lines, so only its first 76 characters, one full
  // line, are looked for.
  EXPECT_FALSE(result.contains(kNotes.toBase64()));
  EXPECT_FALSE(result.contains(BusyBitmap().toBase64().left(76)));
  EXPECT_EQ(dialogs.Captions(), std::vector<QString>{"End of process"});
}

// A name chosen in the save dialog is the file's: the listing names it after the folder.
TEST_F(WindowDecision, TheListingNamesTheFileUnderTheNameChosenInTheDialog) {
  const int status = RunProgram({
      [&](QWidget* w) {
        Click(w, "optb_Detach");
        dialogs.files.push_back(scratch.Path("saved/Meine Notizen.txt"));
        Click(w, "cb_DoIt");
      },
      [&](QWidget* w) {
        Click(w, "optb_Delete");
        Click(w, "cb_DoIt");
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(scratch.Read("saved/Meine Notizen.txt"), kNotes);
  const QByteArray mail = scratch.Read("Inbox");
  // Both attachments are gone, so the expected file is the original up to the first attachment's
  // boundary, followed by the listing and the closing boundary. The saved file was renamed, so its
  // line gives the folder and then the new name after "as"; the deleted one has no place to name.
  const QByteArray expected = mail.left(mail.indexOf("--sep\r\nContent-Type: text/plain; name=")) +
                              "--sep\r\n" +
                              "Content-Type: text/plain;\r\n name=\"RemovedAttachments.txt\"\r\n"
                              "Content-Transfer-Encoding: 7bit\r\nContent-Disposition: inline;\r\n"
                              " filename=\"RemovedAttachments.txt\"\r\n\r\n"
                              "Detached/Deleted attachments:\r\n\r\n"
                              "Attachment \"notes.txt\" was saved in: " +
                              scratch.Path("saved/").toUtf8() +
                              " as \"Meine Notizen.txt\" and removed from mail\r\n"
                              "Attachment \"pic.bmp\" was deleted\r\n\r\n--sep--\r\n\r\n";
  EXPECT_EQ(scratch.Read("Inbox.new"), expected);
}

// What the screen shows at a stop, once a frame time has passed, is the whole window as it
// stands: painting only what changed leaves nothing of the stop before, a picture included.
TEST_F(WindowDecision, TheScreenShowsEachStopWhole) {
  // Takes two pictures of one stop: what the screen holds after 100 ms of event handling, and a
  // fresh rendering of the whole window. Both are converted to the same format, as they are
  // compared pixel by pixel later.
  const auto shownAndRendered = [](QWidget* w) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QImage shown =
        w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage rendered = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return std::make_pair(shown, rendered);
  };
  // The first stop has no preview and the second has one, so the window has to repaint for a
  // picture that appears between them.
  std::vector<std::pair<QImage, QImage>> stops;
  const int status = RunProgram({
      [&](QWidget* w) {
        stops.push_back(shownAndRendered(w));
        Click(w, "cb_DoIt");
      },
      [&](QWidget* w) {
        stops.push_back(shownAndRendered(w));
        Click(w, "cb_DoIt");
      },
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stops.size(), 2u);
  for (const auto& [shown, rendered] : stops) {
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), rendered.size());
    EXPECT_TRUE(shown == rendered);
  }
}

// Keep is preset at each stop, so the first step only presses "Do it". The second shows that a
// choice counts when "Do it" is pressed and not when its radio button is clicked; no save path is
// queued for it.
TEST_F(WindowDecision, KeepWithoutChangingAnythingCopiesTheMailUnchanged) {
  const int status = RunProgram({
      [&](QWidget* w) { Click(w, "cb_DoIt"); },
      [&](QWidget* w) {
        Click(w, "optb_Detach");  // changed back before "Do it"
        Click(w, "optb_Retain");
        Click(w, "cb_DoIt");
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(scratch.Read("Inbox.new"), scratch.Read("Inbox"));
}

TEST_F(WindowDecision, CancelAsksAndYesCopiesTheRestAsItIs) {
  // The first Cancel is answered with No and leaves the window waiting, which the second step
  // checks before it cancels again. Yes then ends the run, and the closing message follows as the
  // third box.
  dialogs.answers = {kit::MessageBoxAnswer::No, kit::MessageBoxAnswer::Yes};
  bool stillWaiting = false;
  const int status = RunProgram({
      [&](QWidget* w) { Click(w, "cb_Cancel"); },
      [&](QWidget* w) {
        stillWaiting = Find(w, "cb_DoIt")->isVisible();
        Click(w, "cb_Cancel");
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(stillWaiting);
  EXPECT_EQ(dialogs.Captions(),
            (std::vector<QString>{"Cancel program", "Cancel program", "End of process"}));
  EXPECT_EQ(dialogs.messages[0].text,
            "What was done so far is kept, and the rest of the mail file goes into the new file\n" +
                scratch.Path("Inbox.new") +
                "\nas it is, so that it holds every message.\n\nCancel anyway?");
  // No attachment had been decided when the run was cancelled, so the copy must match the original
  // in full.
  EXPECT_EQ(scratch.Read("Inbox.new"), scratch.Read("Inbox")) << "complete, nothing removed";
}

// Closing the window differs from "Cancel": neither the question nor the closing message appears.
// The second step is there only to fail the test if the run goes on to another stop.
TEST_F(WindowDecision, ClosingTheWindowAtAStopEndsWithoutAsking) {
  const int status = RunProgram({
      [&](QWidget* w) { w->close(); },
      [&](QWidget*) { ADD_FAILURE() << "the window should be gone"; },
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
}  // namespace vantrel
