// The main window as its creation leaves it and as ArrangeForRun arranges it: names, fonts
// that fit, no overlaps the template does not have, the trackbar, the toolbar and dialogs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRawFont>
#include <QSlider>
#include <QStyle>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include "form1.h"
#include "ui_test_support.h"
#include "window_ops.h"

namespace vantrel {
namespace {

using testing::Find;

class Form1Layout : public ::testing::Test {
 protected:
  // Runs before a fixture object is built. The form is a member, so the application has to exist
  // before the fixture's constructor, not just before SetUp.
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  void SetUp() override {
    // The open dialog is cancelled: the window stays in its template state until the
    // queued close request is processed.
    ASSERT_TRUE(form.Create("ID_Form1", nullptr));
    // Asserted before the widget is taken, as the tests use `window` without checking it for null.
    ASSERT_TRUE(form.Exists());
    window = form.Widget();
  }
  // Handles the queued close request while the form and the dialogs are still alive; members are
  // destroyed after TearDown.
  void TearDown() override { QCoreApplication::processEvents(); }

  testing::ScratchFolder scratch;
  testing::ScriptedDialogs dialogs;
  // Declared after `scratch` and `dialogs`: its initializer needs the folder, and members are
  // destroyed in reverse order, so both outlast the form.
  Form1 form{Form1Options{scratch.Dir(), {}}};
  QWidget* window = nullptr;
};

TEST_F(Form1Layout, EveryControlCarriesItsMemberName) {
  EXPECT_EQ(window->objectName(), "Form1");
  for (int i = 0; i < kControlCount; ++i) {
    // The cast relies on the enumerators running from 0 to kControlCount - 1 without gaps.
    const auto control = static_cast<Control>(i);
    kit::Control* object = form.ControlFor(control);
    ASSERT_NE(object, nullptr) << ControlName(control);
    EXPECT_EQ(object->Widget()->objectName(), ControlName(control));
  }
}

TEST_F(Form1Layout, CreationSetsUpTrackbarChoicesTimerToolbarAndDialogs) {
  auto* slider = Find<QSlider>(window, "slider");
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->minimum(), 0);
  EXPECT_EQ(slider->maximum(), 3);
  // Larger than the whole range of 0 to 3, so a page step from any position ends at one end of the
  // trackbar.
  EXPECT_EQ(slider->pageStep(), 20);
  EXPECT_EQ(slider->value(), 1);
  EXPECT_EQ(slider->tickInterval(), 1);
  EXPECT_EQ(slider->tickPosition(), QSlider::TicksAbove);

  EXPECT_FALSE(Find<QRadioButton>(window, "optb_Detach")->isChecked());
  EXPECT_FALSE(Find<QRadioButton>(window, "optb_Delete")->isChecked());
  EXPECT_TRUE(Find<QRadioButton>(window, "optb_Retain")->isChecked());

  EXPECT_EQ(Find(window, "pictbttn_Timer")->size(), QSize(68, 68));

  auto* toolbar = Find<QToolBar>(window, "toolb");
  ASSERT_NE(toolbar, nullptr);
  EXPECT_EQ(toolbar->toolTip(), "Help");
  EXPECT_EQ(toolbar->iconSize(), QSize(24, 24));
  ASSERT_EQ(toolbar->actions().size(), 1);
  QAction* help = toolbar->actions().front();
  EXPECT_EQ(help->data().toInt(), 100);
  EXPECT_TRUE(help->text().isEmpty());
  EXPECT_FALSE(help->icon().isNull());
  EXPECT_EQ(toolbar->widgetForAction(help)->size(), QSize(31, 30));
  EXPECT_LE(toolbar->geometry().bottom(), form.Units().Y(27)) << "the band above the controls";

  EXPECT_EQ(window->toolTip(), "Help");
  EXPECT_EQ(form.HelpFile(), "D:\\OrsolimV9\\Help.txt");
  EXPECT_EQ(form.dlg_OpenMail->Spec().title, "Open Mail File");
  EXPECT_EQ(form.dlg_SaveAttachment->Spec().title, "Save Attechment File");
  EXPECT_EQ(form.dlg_OpenMail->Spec().flags, 0x8002Cu);
  EXPECT_EQ(window->windowTitle(), "");
  // Creating the form already asks for a mail file once; the script has no path to give, which
  // counts as cancelling.
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs.fileRequests[0].title, "Open Mail File");
}

// Checks two things: a text fitted to its content shows whole in the font really used, and two
// controls apart in the template stay apart in pixels. Fitting widens controls, so the first could
// be met at the cost of the second.
TEST_F(Form1Layout, FittedTextsShowWholeAndNothingOverlapsThatTheTemplateKeepsApart) {
  const kit::WindowTemplate& layout = *form.Template();
  for (const kit::ControlTemplate& item : layout.controls) {
    QWidget* widget = form.Item(item.id);
    ASSERT_NE(widget, nullptr) << item.id;
    // Controls without the fit flag keep the template's size, and bitmap buttons show an image, so
    // their text needs no room.
    if (!item.Has("fit-content") || item.text.empty() ||
        item.kind == kit::ControlKind::BitmapButton) {
      continue;
    }
    const QFontMetrics metrics(widget->font());
    const QString text = QString::fromStdString(item.text);
    EXPECT_GE(widget->width(), metrics.horizontalAdvance(text)) << item.text;
    EXPECT_GE(widget->height(), metrics.height()) << item.text;
    // The text's width is not enough for these two kinds: a radio button also needs its indicator,
    // which the size hint includes, and a push button the style's margin.
    if (item.kind == kit::ControlKind::Radio) {
      EXPECT_GE(widget->width(), widget->sizeHint().width()) << item.text;
    } else if (item.kind == kit::ControlKind::Button) {
      const int margin = widget->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, widget);
      EXPECT_GE(widget->width(), metrics.horizontalAdvance(text) + margin) << item.text;
    }
  }
  for (std::size_t a = 0; a < layout.controls.size(); ++a) {
    // Starts at a + 1, so a pair is compared once and no control with itself.
    for (std::size_t b = a + 1; b < layout.controls.size(); ++b) {
      const kit::ControlTemplate& first = layout.controls[a];
      const kit::ControlTemplate& second = layout.controls[b];
      // Compared in template units, before any fitting. Controls the template lays over each other
      // on purpose are left out. Controls that merely touch count as apart: one at x 0 with width
      // 10 covers 0 to 9 and does not meet one that starts at 10.
      const QRect firstUnits(first.x, first.y, first.width, first.height);
      const QRect secondUnits(second.x, second.y, second.width, second.height);
      if (firstUnits.intersects(secondUnits)) continue;
      EXPECT_FALSE(form.Item(first.id)->geometry().intersects(form.Item(second.id)->geometry()))
          << first.id << " and " << second.id;
    }
  }
}

// "Rest…" and the rest's progress line are made by code, not by the template: they keep
// to their room, whole, at every display scaling.
TEST_F(Form1Layout, TheControlsMadeByCodeFitBetweenTheirNeighbours) {
  QWidget* rest = Find(window, "cb_Rest");
  QWidget* progress = Find(window, "label_RestProgress");
  ASSERT_NE(rest, nullptr);
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(Find<QAbstractButton>(window, "cb_Rest")->text(), QString::fromUtf8("Rest…"));
  // Measured with the widget's own font, since the caption has to fit at the display scaling of
  // this run.
  EXPECT_GE(rest->width(), rest->fontMetrics().horizontalAdvance(QString::fromUtf8("Rest…")));
  const QRect frame = Find(window, "groupb_WhatToDo")->geometry();
  EXPECT_TRUE(frame.contains(rest->geometry())) << "inside \"What to do\"";
  EXPECT_FALSE(frame.intersects(progress->geometry())) << "below \"What to do\"";
  // Being inside the frame does not keep the button off the other controls in that area, so these
  // are checked one by one.
  for (const char* neighbour : {"cb_Cancel", "cb_DoIt", "groupb_ToDoChoice"})
    EXPECT_FALSE(rest->geometry().intersects(Find(window, neighbour)->geometry())) << neighbour;
  for (const char* neighbour : {"textb_MailsProcessed", "label_Processed", "groupb_Resize"})
    EXPECT_FALSE(progress->geometry().intersects(Find(window, neighbour)->geometry())) << neighbour;
  EXPECT_GE(progress->height(), progress->fontMetrics().height());
}

TEST_F(Form1Layout, ArrangeForRunMovesLabelsHidesTheRestAndSetsTheHeight) {
  // Taken before ArrangeForRun, because the expected places below are offsets from the positions
  // the creation gave.
  const QRect processed = Find(window, "label_Processed")->geometry();
  const QRect timer = Find(window, "pictbttn_Timer")->geometry();
  const QRect middle = Find(window, "optb_Delete")->geometry();
  const QRect resize = Find(window, "groupb_Resize")->geometry();

  form.ArrangeForRun();
  // Fitted to a screen, the busy indicator keeps to the middle of the preview, and the label
  // below it with it; at the run's own size (a screen with room) all is where it was.
  const QRect timerNow = Find(window, "pictbttn_Timer")->geometry();
  EXPECT_EQ(Find(window, "label_NoImage")->pos(), QPoint(timerNow.x(), timerNow.y() + 34));
  // Undoes the fitting to this machine's screen. From here on, positions can be compared with
  // those taken before the arrangement.
  window->resize(form.RunSize());
  EXPECT_EQ(Find(window, "label_InProcess")->pos(), processed.topLeft());
  EXPECT_EQ(Find(window, "label_NoImage")->pos(), QPoint(timer.x(), timer.y() + 34));
  EXPECT_EQ(timerNow.size(), timer.size());
  EXPECT_EQ(Find(window, "label_Wait")->pos(), QPoint(middle.x() + 15, middle.y()));
  // isHidden looks at the widget's own flag, while isVisible also needs the window to be shown. A
  // control that is merely off screen with its window would therefore not pass as hidden.
  for (const char* hidden : {"label_Wait", "label_Included", "label_Processed", "pictbttn_Timer"}) {
    EXPECT_TRUE(Find(window, hidden)->isHidden()) << hidden;
  }
  for (const char* shown : {"label_InProcess", "textb_MailsProcessed", "cb_DoIt"}) {
    EXPECT_TRUE(Find(window, shown)->isVisible()) << shown;
  }
  // The outer height, title bar included, ends 40 below the bottom of the resize box: a box at y
  // 400 and 50 high would give 490.
  EXPECT_EQ(window->frameGeometry().height(), resize.y() + resize.height() + 40);
  EXPECT_TRUE(window->isVisible());
}

// The window resized to fit a screen's work area (a panel of 40 pixels taken off), run at
// 100 %, 150 % and 200 %: within the screen wherever its smallest size is, every control
// inside it, the preview narrower and lower, nothing laid over what it was beside.
TEST_F(Form1Layout, TheWindowFitsTheScreensAndShrinksThePreview) {
  form.ArrangeForRun();
  const double scale = window->devicePixelRatioF();
  const QSize smallest = form.SmallestSize();
  // These limits follow from the screens below. 1366 x 768 at 150 % leaves 910 x 472 after the
  // panel, and 1600 x 1000 at 200 % leaves 800 x 460. A smallest size of 780 x 440 fits both, with
  // 20 pixels of height left for the title bar in the tighter case.
  EXPECT_LE(smallest.width(), 780);
  EXPECT_LE(smallest.height(), 440);
  EXPECT_EQ(window->minimumSize(), smallest);
  EXPECT_GT(window->maximumWidth(), window->width()) << "the window can be resized";
  window->resize(form.RunSize());

  std::vector<std::pair<QWidget*, QRect>> atRunSize;
  // Direct children only, because their geometries share the window's coordinates and can be
  // compared with each other; a nested widget's are relative to its parent.
  for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    atRunSize.emplace_back(child, child->geometry());
  const QRect previewAtRunSize = Find(window, "groupb_1")->geometry();
  struct Screen {
    int width, height;
    double fitsUpToScale;  // the promise: up to this scale the window fits
  };
  for (const Screen screen : {Screen{1366, 768, 1.5}, Screen{1600, 1000, 2}}) {
    SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
    // The screen is given in physical pixels, Qt works in logical ones. The panel comes off after
    // the division, so it is 40 logical pixels at every scale.
    const QRect available(0, 0, static_cast<int>(screen.width / scale),
                          static_cast<int>(screen.height / scale) - 40);
    // Makes the window large first, so that FitInto has to shrink it and does not profit from the
    // size left by the screen before. The cap of 4000 is there because a maximum size may be Qt's
    // huge default.
    window->resize(window->maximumSize().boundedTo(QSize(4000, 4000)));
    form.FitInto(available);
    const QSize outer = window->frameGeometry().size();
    // Past the promised scale the size is not demanded: at 200 % the first screen leaves just 683
    // x 344. The checks that follow still apply, since the controls must lie within the window
    // whatever its size.
    if (scale <= screen.fitsUpToScale) {
      EXPECT_LE(outer.width(), available.width());
      EXPECT_LE(outer.height(), available.height());
    }
    const QRect inside = window->rect();
    for (const auto& [child, before] : atRunSize) {
      if (child->isHidden()) continue;
      EXPECT_TRUE(inside.contains(child->geometry())) << child->objectName().toStdString();
    }
    for (std::size_t a = 0; a < atRunSize.size(); ++a) {
      for (std::size_t b = a + 1; b < atRunSize.size(); ++b) {
        // Pairs that already overlapped at the run's own size are excused. Hidden controls are
        // compared too, as they may be shown later in the same place.
        if (atRunSize[a].second.intersects(atRunSize[b].second)) continue;
        EXPECT_FALSE(atRunSize[a].first->geometry().intersects(atRunSize[b].first->geometry()))
            << atRunSize[a].first->objectName().toStdString() << " and "
            << atRunSize[b].first->objectName().toStdString();
      }
    }
    const QRect preview = Find(window, "groupb_1")->geometry();
    // The picture has to shrink along with its frame, or it would stick out over the controls
    // beside it.
    EXPECT_TRUE(preview.contains(Find(window, "pictb_1")->geometry()));
  }
  // Its smallest size: the preview shrinks and the fields keep theirs.
  const QRect subject = Find(window, "TextbSubject")->geometry();
  window->resize(smallest);
  // Equality proves that the layout accepts its own minimum; a larger real minimum would make the
  // window come out bigger than asked.
  EXPECT_EQ(window->size(), smallest);
  EXPECT_LT(Find(window, "groupb_1")->width(), previewAtRunSize.width());
  EXPECT_LT(Find(window, "groupb_1")->height(), previewAtRunSize.height());
  // Position and size both: the width and height lost are taken from the preview, not from the
  // text fields.
  EXPECT_EQ(Find(window, "TextbSubject")->geometry(), subject);
  for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isHidden()) continue;
    EXPECT_TRUE(window->rect().contains(child->geometry())) << child->objectName().toStdString();
  }
}

// The decision controls are hidden while the program works and shown again at the next stop.
// Delete is chosen here because Keep is checked from creation, so a switch that reset the choice
// would be noticed.
TEST_F(Form1Layout, DecisionSwitchLeavesTheCheckedChoiceAlone) {
  form.SetChecked(Control::optb_Delete, true);
  ShowDecisionControls(form, false);
  EXPECT_TRUE(Find(window, "optb_Delete")->isHidden());
  EXPECT_FALSE(Find(window, "cb_DoIt")->isEnabled());
  ShowDecisionControls(form, true);
  EXPECT_TRUE(Find<QRadioButton>(window, "optb_Delete")->isChecked());
  EXPECT_FALSE(Find<QRadioButton>(window, "optb_Retain")->isChecked());
  EXPECT_TRUE(Find(window, "cb_DoIt")->isEnabled());
}

// Texts of any script reach the widgets whole, message boxes included.
TEST_F(Form1Layout, EngineTextsShowAsUtf8) {
  struct Case {
    Control field;
    const char* bytes;
    const char* shown;
  };
  // The bytes as they reach the form, beside the text the user should see. The literal is split
  // before "e " because a hex escape takes in every hex digit after it, and e is one. The last
  // case is a lone E9, which is not valid UTF-8 and must show as the replacement character U+FFFD.
  const Case kCases[] = {
      {Control::TextbSubject,
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE4\xBB\xB6"
       "\xE5\x90\x8D \xE2\x9C\x93",
       "日本語の件名 ✓"},
      {Control::TextbFile,
       "Gr\xC3\xBC\xC3\x9F"
       "e \xF0\x9F\x8E\x89.pdf",
       "Grüße 🎉.pdf"},
      {Control::TextbSender, "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD <ivan@example.org>",
       "Иван <ivan@example.org>"},
      {Control::TextbRecipient, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "שלום"},
      {Control::TextbDate, "Caf\xE9", "Caf\uFFFD"},
  };
  for (const Case& c : kCases) {
    form.SetText(c.field, c.bytes);
    EXPECT_EQ(Find<QLineEdit>(window, ControlName(c.field))->text(), QString::fromUtf8(c.shown))
        << ControlName(c.field);
  }

  // The window title and the message boxes take other ways to the screen than the fields do, so
  // their conversion is checked separately.
  form.SetTitle("Process mail attachments: \xE5\x8F\x97\xE4\xBF\xA1.mbx");
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Process mail attachments: 受信.mbx"));
  form.ShowMessage({"\xE2\x9C\x93 Done",
                    "Saved \xF0\x9F\x8E\x89.pdf",
                    MessageIcon::None,
                    MessageButtons::Ok,
                    MessageKind::Other,
                    {}});
  // Asserted before the list is indexed, as a message that did not arrive would leave it empty.
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].caption, QString::fromUtf8("✓ Done"));
  EXPECT_EQ(dialogs.messages[0].text, QString::fromUtf8("Saved 🎉.pdf"));
}

// Every character of these texts has a glyph in some installed font (no empty boxes).
TEST_F(Form1Layout, InstalledFontsCoverCjkSymbolsAndEmoji) {
  const QFont font = Find<QLineEdit>(window, "TextbSubject")->font();
  for (const char* text :
       {"日本語の件名", "中文邮件", "한국어", "✓ ✔ ☑ → €", "🎉 📎 😀", "Ελληνικά Кириллица"}) {
    // A layout is used instead of the plain font because it also picks substitute fonts, as the
    // widgets do. Lines have to be laid out before glyph runs can be read, and text that needs
    // several fonts gives several runs.
    QTextLayout layout(QString::fromUtf8(text), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
      for (const quint32 glyph : run.glyphIndexes()) {
        // Glyph 0 is a font's sign for a missing character, the empty box.
        EXPECT_NE(glyph, 0u) << text << " in " << run.rawFont().familyName().toStdString();
      }
    }
  }
}

// Also run at 150 % and 200 % display scaling (QT_SCALE_FACTOR, see CMakeLists.txt).
TEST_F(Form1Layout, PreviewPixelsAreTheImagesOnAScaledDisplayToo) {
  auto* picture = Find<QLabel>(window, "pictb_1");
  QImage small(40, 30, QImage::Format_RGB32);
  small.fill(Qt::red);
  form.SetPicture(small);
  // The pixmap keeps the picture's 40 x 30 pixels and carries the display's ratio, so at 200 % it
  // covers 20 x 15 logical pixels and stays sharp.
  EXPECT_EQ(picture->pixmap().size(), small.size()) << "a picture that fits is not scaled";
  EXPECT_EQ(picture->pixmap().devicePixelRatio(), picture->devicePixelRatioF());

  // The box in physical pixels: one 100 wide offers 150 at a scaling of 150 %.
  const QSize room = picture->size() * picture->devicePixelRatioF();
  // Three times too wide but no higher than the box, so the width alone decides how far it is
  // scaled down.
  QImage large(room.width() * 3, room.height(), QImage::Format_RGB32);
  large.fill(Qt::blue);
  form.SetPicture(large);
  EXPECT_EQ(picture->pixmap().width(), room.width()) << "one larger than the box fits it";
}

TEST_F(Form1Layout, BusyFramesComeFromTheResources) {
  // A QImage shares its data until one side changes, so this stays the first frame after the
  // button gets another.
  const QImage first = form.pictbttn_Timer->Bitmap();
  form.SetBusyFrame(103);
  // The frame is 64 pixels square in a button of 68. Changing frames must not resize the button,
  // because the layout around it counts on that size.
  EXPECT_EQ(form.pictbttn_Timer->Bitmap().size(), QSize(64, 64));
  EXPECT_NE(form.pictbttn_Timer->Bitmap(), first);
  EXPECT_EQ(Find(window, "pictbttn_Timer")->size(), QSize(68, 68));
}

TEST_F(Form1Layout, HelpTooltipShowsOverTheSurfaceOnlyNotOverControls) {
  form.Show();
  const auto tipAt = [&](QWidget* target, QPoint pos) {
    // Sent directly, so the test needs neither a real pointer nor the delay before a tip appears.
    // An empty result means that no tip is showing.
    QHelpEvent event(QEvent::ToolTip, pos, target->mapToGlobal(pos));
    QApplication::sendEvent(target, &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  // Over a control first: a tip once shown lingers a while after it is hidden.
  EXPECT_EQ(tipAt(Find(window, "label_Date"), QPoint(1, 1)), "");
  // Two pixels in from the bottom left corner, a spot where the window's bare surface shows.
  EXPECT_EQ(tipAt(window, QPoint(2, window->height() - 2)), "Help");
}

}  // namespace
}  // namespace vantrel
