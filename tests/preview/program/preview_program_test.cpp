// The whole program under the offscreen platform: a mail with image attachments, walked with
// the real main window, and what its preview frame shows at every stop.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <functional>
#include <ostream>

#include "application_class.h"
#include "controls.h"
#include "jpeg_maker.h"
#include "ui_test_support.h"

// Defined in the global namespace because QSize lives there and GoogleTest finds PrintTo by
// argument-dependent lookup. Inside vantrel it would not be found.
inline void PrintTo(const QSize& size, std::ostream* out) {
  *out << size.width() << " x " << size.height();
}

namespace vantrel {
namespace {

using testing::Find;

// The QByteArray constructor copies the bytes, so the result does not depend on the local vector.
QByteArray Jpeg640x480() {
  testing::JpegSpec spec;
  spec.width = 640;
  spec.height = 480;
  const auto bytes = testing::MakeJpeg(spec);
  return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
}

// 7 x 5 is not a size that any scale of the 640 x 480 JPEG gives, so a leftover picture cannot be
// mistaken for this one.
QByteArray Bmp7x5() {
  QImage image(7, 5, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return bytes;
}

// One attachment part; the body base64-encoded in lines of 76 characters unless `encoding`
// says otherwise.
QByteArray Part(const char* name, const QByteArray& body, const char* encoding = "base64") {
  // Each part opens with its own boundary line and ends with a line break, so parts can simply be
  // added together. The content type is the same for all of them, which leaves the file name as
  // the only hint of an image in the part's header.
  QByteArray part = QByteArray("--XYZ\r\nContent-Type: application/octet-stream; name=\"") + name +
                    "\"\r\nContent-Transfer-Encoding: " + encoding +
                    "\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
  // For another encoding only the label changes: the body goes in as it is, without being encoded.
  if (QByteArray(encoding) != "base64") return part + body + "\r\n";
  const QByteArray encoded = body.toBase64();
  // mid() stops at the end of the data, so the last line may be shorter than 76 characters.
  for (qsizetype at = 0; at < encoded.size(); at += 76) part += encoded.mid(at, 76) + "\r\n";
  return part;
}

// Wraps the parts in a mailbox entry: the "From - " line that starts a message in an mbox file,
// the mail headers, a text part, and after the attachments the closing boundary. The boundary must
// match the XYZ written by Part().
QByteArray Mail(const QByteArray& parts) {
  return QByteArray(
             "From - Mon Jan 12 10:00:00 2004\r\n"
             "X-Mozilla-Status: 0001\r\n"
             "From: Ann <ann@example.org>\r\n"
             "To: bob@example.org\r\n"
             "Subject: Pictures\r\n"
             "Date: Mon, 12 Jan 2004 10:00:00 +0000\r\n"
             "MIME-Version: 1.0\r\n"
             "Content-Type: multipart/mixed; boundary=\"XYZ\"\r\n"
             "\r\n"
             "--XYZ\r\n"
             "Content-Type: text/plain\r\n"
             "\r\n"
             "See the pictures.\r\n") +
         parts + "--XYZ--\r\n";
}

// The running program's main window, looked at and clicked as a user would.
class Screen {
 public:
  explicit Screen(Form1& form) : form_(form) {}

  // Returns null when the form has no such control; Shown() and Enabled() then answer false, but
  // Resize() and Click() use the widget without a check.
  QWidget* Widget(Control control) const {
    kit::Control* c = form_.ControlFor(control);
    return c != nullptr ? c->Widget() : nullptr;
  }
  // isVisible() is true only if all the parents are visible too, so a control inside a hidden
  // group counts as not shown.
  bool Shown(Control control) const {
    QWidget* w = Widget(control);
    return w != nullptr && w->isVisible();
  }
  bool Enabled(Control control) const {
    QWidget* w = Widget(control);
    return w != nullptr && w->isEnabled();
  }
  QString Text(Control control) const {
    auto* label = qobject_cast<QLabel*>(Widget(control));
    return label != nullptr ? label->text() : QString();
  }
  // The picture handed to pictb_1, before any fitting into the box.
  QSize PictureSize() const {
    // An emptied box and a box without a picture both give the invalid QSize(), which is what the
    // corrupt JPEG's check compares with.
    auto* box = dynamic_cast<kit::PictureBox*>(form_.ControlFor(Control::pictb_1));
    return box != nullptr && !box->Image().isNull() ? box->Image().size() : QSize();
  }
  // What the box draws: nothing, or the picture fitted into the box.
  bool BoxDrawsPicture() const {
    auto* label = qobject_cast<QLabel*>(Widget(Control::pictb_1));
    return label != nullptr && !label->pixmap().isNull();
  }
  bool ResizeOffered() const {
    for (Control c : {Control::groupb_Resize, Control::label_Larger, Control::label_Smaller,
                      Control::slider, Control::cb_Resize}) {
      if (!Shown(c)) return false;
    }
    return Enabled(Control::cb_Resize);
  }
  // Not the opposite of ResizeOffered(): if only some of the five controls are visible, both
  // return false, so a half-shown group fails whichever state a test expects.
  bool ResizeHidden() const {
    for (Control c : {Control::groupb_Resize, Control::label_Larger, Control::label_Smaller,
                      Control::slider, Control::cb_Resize}) {
      if (Shown(c)) return false;
    }
    return true;
  }
  QString AttachmentName() const {
    kit::Control* c = form_.ControlFor(Control::TextbFile);
    return c != nullptr ? c->Text() : QString();
  }

  // Moving the slider converts nothing by itself here; the new size is taken when the button is
  // clicked. The tests look at the picture straight after this call, so the handler must have
  // finished by then.
  void Resize(int sliderPosition) {
    qobject_cast<QSlider*>(Widget(Control::slider))->setValue(sliderPosition);
    Click(Control::cb_Resize);
  }
  // click() does nothing on a disabled button.
  void Click(Control control) { qobject_cast<QAbstractButton*>(Widget(control))->click(); }

 private:
  Form1& form_;
};

// Runs the program on `mail`; `atStops` is called inside the message loop with the window
// waiting at the first attachment and must carry the run to its end.
void RunProgram(const QByteArray& mail, const std::function<void(Form1&, Screen&)>& atStops) {
  testing::EnsureApplication();
  testing::ScratchFolder scratch;
  scratch.Write("Inbox.mbx", mail);
  testing::ScriptedDialogs dialogs;
  // The answer waiting for the program's file dialog, so that the run opens this mailbox without
  // anyone at the screen.
  dialogs.files.push_back(scratch.Path("Inbox.mbx"));

  ApplicationOptions options;
  options.form.programDirectory = scratch.Dir();
  ApplicationClass program(options);
  bool ran = false;
  // Queued before Drive() starts the message loop and run from inside it, when the main window
  // should be waiting at the first attachment.
  QTimer::singleShot(0, [&] {
    ran = true;
    Form1* form = program.MainForm();
    if (form == nullptr) {
      ADD_FAILURE() << "no main window";
    } else {
      Screen screen(*form);
      atStops(*form, screen);
      EXPECT_EQ(form->State().State, RunState::Ended);
    }
    // A failed ASSERT in `atStops` only returns from that function and leaves the program waiting
    // at an attachment. Posting the quit message lets Drive() return, so the test fails instead of
    // hanging.
    if (form != nullptr && form->State().State != RunState::Ended) kit::PostQuitMessage(0);
  });
  EXPECT_EQ(program.Drive(), 0);
  // If the loop ended before the timer fired, no expectation would have run at all; this keeps
  // such a run from passing.
  EXPECT_TRUE(ran);
  EXPECT_EQ(dialogs.Captions().size(), 1u);  // only "End of process"
}

TEST(PreviewProgram, EachAttachmentGetsItsPreviewState) {
  // Six attachments, one for each outcome. The ending .JPG counts in capitals, while .jpeg gets no
  // preview although its bytes are the same JPEG. plain.jpg has the right ending but is not
  // base64, and corrupt.jpg is proper base64 around data that is no JPEG.
  const QByteArray parts = Part("photo.JPG", Jpeg640x480()) + Part("picture.bmp", Bmp7x5()) +
                           Part("photo.jpeg", Jpeg640x480()) + Part("photo.gif", "GIF89a") +
                           Part("plain.jpg", "not encoded", "8bit") +
                           Part("corrupt.jpg", "This is no JPEG at all.");
  RunProgram(Mail(parts), [](Form1&, Screen& screen) {
    {
      SCOPED_TRACE("photo.JPG");
      // An ASSERT, because at the wrong attachment all the later checks would fail for the wrong
      // reason.
      ASSERT_EQ(screen.AttachmentName(), "photo.JPG");
      EXPECT_EQ(screen.PictureSize(), QSize(160, 120));
      EXPECT_TRUE(screen.Shown(Control::pictb_1));
      EXPECT_TRUE(screen.BoxDrawsPicture());
      EXPECT_FALSE(screen.Shown(Control::label_NoImage));
      EXPECT_TRUE(screen.ResizeOffered());
      screen.Resize(0);
      EXPECT_EQ(screen.PictureSize(), QSize(80, 60));
      screen.Resize(3);
      EXPECT_EQ(screen.PictureSize(), QSize(640, 480));
      EXPECT_TRUE(screen.BoxDrawsPicture());  // fitted into the box
      screen.Resize(2);
      EXPECT_EQ(screen.PictureSize(), QSize(320, 240));
      // Finishes this attachment and brings up the next one; the click on the last attachment ends
      // the run, as RunProgram expects.
      screen.Click(Control::cb_DoIt);
    }
    {
      SCOPED_TRACE("picture.bmp");
      ASSERT_EQ(screen.AttachmentName(), "picture.bmp");
      EXPECT_EQ(screen.PictureSize(), QSize(7, 5));
      EXPECT_TRUE(screen.Shown(Control::pictb_1));
      EXPECT_FALSE(screen.Shown(Control::label_NoImage));
      EXPECT_TRUE(screen.ResizeHidden());
      screen.Click(Control::cb_DoIt);
    }
    for (const char* name : {"photo.jpeg", "photo.gif", "plain.jpg"}) {
      SCOPED_TRACE(name);
      ASSERT_EQ(screen.AttachmentName(), name);
      EXPECT_FALSE(screen.Shown(Control::pictb_1));
      EXPECT_TRUE(screen.Shown(Control::label_NoImage));
      EXPECT_EQ(screen.Text(Control::label_NoImage), "No Image ");
      EXPECT_TRUE(screen.ResizeHidden());
      screen.Click(Control::cb_DoIt);
    }
    {
      SCOPED_TRACE("corrupt.jpg");
      ASSERT_EQ(screen.AttachmentName(), "corrupt.jpg");
      // Unlike plain.jpg, this attachment gets the picture box and the Resize controls, but the
      // box stays empty and resizing does not fill it.
      EXPECT_TRUE(screen.Shown(Control::pictb_1));
      EXPECT_FALSE(screen.BoxDrawsPicture());
      EXPECT_EQ(screen.PictureSize(), QSize());
      EXPECT_TRUE(screen.ResizeOffered());
      screen.Resize(3);
      EXPECT_FALSE(screen.BoxDrawsPicture());
      screen.Click(Control::cb_DoIt);
    }
  });
}

TEST(PreviewProgram, NextJpegStartsAtAQuarterWhateverTheTrackbarShows) {
  RunProgram(Mail(Part("first.jpg", Jpeg640x480()) + Part("second.jpg", Jpeg640x480())),
             [](Form1&, Screen& screen) {
               screen.Resize(2);
               EXPECT_EQ(screen.PictureSize(), QSize(320, 240));
               screen.Click(Control::cb_DoIt);
               ASSERT_EQ(screen.AttachmentName(), "second.jpg");
               EXPECT_EQ(screen.PictureSize(), QSize(160, 120));
               // The slider still stands at 2 while the picture is at 1/4, so the two disagree
               // until Resize is clicked. A click without moving the slider then gives 640 / 2 =
               // 320 by 480 / 2 = 240.
               EXPECT_EQ(qobject_cast<QSlider*>(screen.Widget(Control::slider))->value(), 2);
               screen.Click(Control::cb_Resize);
               EXPECT_EQ(screen.PictureSize(), QSize(320, 240));
               screen.Click(Control::cb_DoIt);
             });
}

}  // namespace
}  // namespace vantrel
