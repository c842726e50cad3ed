/*
 * Builds the Qt widget for one template control. CreateTemplateItem first lets CreateWidget pick a
 * builder by control kind, which applies the text and style words that matter to that kind. It
 * then sets the font, pixel rectangle and focus policy in the same way for all kinds. The focus
 * step comes last, so a tab style overrides the policy a builder has set. The parent owns the
 * widget through Qt's object tree.
 */
#include "template_items.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "font_descriptor.h"

namespace vantrel::kit {

namespace {

QWidget* CreateEdit(const ControlTemplate& item, QWidget* parent) {
  const QString text = QString::fromStdString(item.text);
  // The style word decides the widget class: QPlainTextEdit here, QLineEdit below. Code that casts
  // the item later has to match it.
  if (item.Has("multi-line")) {
    auto* edit = new QPlainTextEdit(text, parent);
    edit->setReadOnly(item.Has("read-only"));
    edit->setLineWrapMode(item.Has("word-wrap") ? QPlainTextEdit::WidgetWidth
                                                : QPlainTextEdit::NoWrap);
    // Without "vscroll" the bar is not forbidden; it appears once the text is taller than the box.
    edit->setVerticalScrollBarPolicy(item.Has("vscroll") ? Qt::ScrollBarAlwaysOn
                                                         : Qt::ScrollBarAsNeeded);
    // A read-only box still lets the text be selected and copied.
    if (edit->isReadOnly()) {
      // setReadOnly chooses interaction flags of its own, so this has to come after it.
      edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    return edit;
  }
  auto* edit = new QLineEdit(text, parent);
  edit->setReadOnly(item.Has("read-only"));
  edit->setFrame(item.Has("sunken"));
  edit->setAlignment((item.Has("align-right") ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  return edit;
}

QWidget* CreateLabel(const ControlTemplate& item, QWidget* parent) {
  auto* label = new QLabel(QString::fromStdString(item.text), parent);
  // Otherwise QLabel guesses the format, and a text such as "<b>x</b>" would be drawn as markup
  // instead of literally.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setMargin(0);
  label->setIndent(0);
  return label;
}

QWidget* CreateGroup(const ControlTemplate& item, QWidget* parent) {
  auto* group = new QGroupBox(QString::fromStdString(item.text), parent);
  // A group box only frames its neighbours: clicks go through it to what it frames.
  group->setAttribute(Qt::WA_TransparentForMouseEvents);
  group->setFocusPolicy(Qt::NoFocus);
  return group;
}

QWidget* CreateTrackbar(const ControlTemplate& item, QWidget* parent) {
  auto* slider = new QSlider(item.Has("vertical") ? Qt::Vertical : Qt::Horizontal, parent);
  if (item.Has("ticks-above")) slider->setTickPosition(QSlider::TicksAbove);
  // The interval alone draws nothing: a QSlider shows no ticks until a tick position is set, as
  // "ticks-above" does.
  if (item.Has("auto-ticks")) slider->setTickInterval(1);
  return slider;
}

QWidget* CreatePicture(const ControlTemplate& item, QWidget* parent) {
  auto* picture = new QLabel(parent);
  picture->setAlignment(item.Has("centre-image") ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
  return picture;
}

QWidget* CreateButton(const ControlTemplate& item, QWidget* parent, bool bitmap) {
  // A bitmap button starts blank, whatever text its template item carries.
  auto* button = new QPushButton(bitmap ? QString() : QString::fromStdString(item.text), parent);
  // Enter presses no button of our windows unless the code says so.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QWidget* CreateWidget(const ControlTemplate& item, QWidget* parent) {
  switch (item.kind) {
    case ControlKind::Edit:
      return CreateEdit(item, parent);
    case ControlKind::Label:
      return CreateLabel(item, parent);
    case ControlKind::Button:
      return CreateButton(item, parent, false);
    case ControlKind::BitmapButton:
      return CreateButton(item, parent, true);
    case ControlKind::Radio: {
      auto* radio = new QRadioButton(QString::fromStdString(item.text), parent);
      // Qt applies this exclusion among radio buttons with the same parent. Window::Build gives
      // all items the surface as parent, so a group box is a mere sibling and does not divide them
      // into sets.
      radio->setAutoExclusive(item.Has("auto-radio"));
      return radio;
    }
    case ControlKind::Group:
      return CreateGroup(item, parent);
    case ControlKind::Trackbar:
      return CreateTrackbar(item, parent);
    case ControlKind::Picture:
      return CreatePicture(item, parent);
  }
  // Reached only for a kind outside the cases above; CreateTemplateItem uses the result unchecked,
  // so it must not be null.
  return new QWidget(parent);
}

}  // namespace

QFont ItemFont(const ControlTemplate& item, const QFont& dialogFont) {
  if (item.font.empty()) return dialogFont;
  const auto descriptor = ParseFontDescriptor(item.font);
  return descriptor ? MakeFont(*descriptor) : dialogFont;
}

QWidget* CreateTemplateItem(const ControlTemplate& item, QWidget* parent, const DialogUnits& units,
                            const QFont& dialogFont) {
  QWidget* widget = CreateWidget(item, parent);
  widget->setFont(ItemFont(item, dialogFont));
  // With a base of 8 by 16 pixels, an item at x 10, y 8 lands at pixel 20, 16.
  widget->setGeometry(units.Rect(item.x, item.y, item.width, item.height));
  // "no-tab-stop" wins when both sorts of word are present. With neither, the widget keeps its
  // policy, such as the NoFocus of a group box.
  if (item.Has("no-tab-stop")) {
    widget->setFocusPolicy(Qt::ClickFocus);
  } else if (item.Has("tab-stop") || item.Has("tab-group")) {
    widget->setFocusPolicy(Qt::StrongFocus);
  }
  return widget;
}

}  // namespace vantrel::kit
