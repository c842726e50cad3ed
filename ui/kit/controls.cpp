/*
 * Wraps Qt widgets in control objects that find their widget by template id or make it in code.
 * Bind, Create and Toolbar::Create all end in Attach, which stores the window, widget and template
 * item and connects a button's click to the handler list. Other methods cast the stored widget to
 * the Qt class they need and do nothing, or return a neutral value, when it is absent or of
 * another class. The widget is held by a QPointer, which turns null when the window destroys it.
 */
#include "controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "embedded_resources.h"
#include "font_descriptor.h"
#include "template_items.h"
#include "window.h"

namespace vantrel::kit {

namespace {

// Gives a null image for empty or undecodable bytes; callers test isNull() to detect failure.
QImage ImageFromBytes(std::span<const std::uint8_t> bytes) {
  QImage image;
  if (!bytes.empty()) {
    image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                       static_cast<int>(bytes.size()));
  }
  return image;
}

}  // namespace

Control::~Control() {
  // The widget can outlive this object, and the connected lambda holds `this`, so a later click
  // would otherwise reach a deleted control.
  QObject::disconnect(clickConnection_);
}

bool Control::Bind(Window& window, int id) {
  QWidget* widget = window.Item(id);
  const ControlTemplate* item =
      window.Template() != nullptr ? window.Template()->Find(id) : nullptr;
  // Both the widget and its template item are needed; on failure an earlier binding stays as it
  // was.
  if (widget == nullptr || item == nullptr) return false;
  Attach(window, widget, item);
  return true;
}

bool Control::Create(Window& window, const ControlTemplate& item) {
  if (!window.Exists()) return false;
  QWidget* widget = CreateTemplateItem(item, window.Widget(), window.Units(), window.DialogFont());
  Attach(window, widget, &item);
  widget->show();  // children made after their window was shown stay hidden otherwise
  return true;
}

void Control::Attach(Window& window, QWidget* widget, const ControlTemplate* item) {
  // Binding again first drops the old connection. Without this, binding twice to one button would
  // raise two clicks for each press, and a former button would still raise clicks here.
  QObject::disconnect(clickConnection_);
  window_ = &window;
  widget_ = widget;
  template_ = item;
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // The button is also the connection's context object, so Qt ends the connection when the
    // button is destroyed.
    clickConnection_ =
        QObject::connect(button, &QAbstractButton::clicked, button, [this] { RaiseClick(); });
  }
}

// Ordinary buttons raise command 0; a toolbar passes the number of the button pressed, so one
// handler list can serve them all.
void Control::RaiseClick(int command) {
  const Event event{EventKind::Click, window_, this, command};
  clickHandlers_.Dispatch(event);
}

void Control::SetText(const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(widget_.data())) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget_.data())) {
    button->setText(text);
  } else if (widget_) {
    widget_->setWindowTitle(text);
  }
}

QString Control::Text() const {
  if (auto* label = qobject_cast<QLabel*>(widget_.data())) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget_.data())) return button->text();
  return widget_ ? widget_->windowTitle() : QString();
}

void Control::SetVisible(bool visible) {
  if (widget_) widget_->setVisible(visible);
}

bool Control::IsVisible() const {
  return widget_ && !widget_->isHidden();
}

void Control::SetEnabled(bool enabled) {
  if (widget_) widget_->setEnabled(enabled);
}

bool Control::IsEnabled() const {
  return widget_ && widget_->isEnabled();
}

void Control::SetFont(std::string_view descriptor) {
  const auto parsed = ParseFontDescriptor(descriptor);
  // A descriptor that does not parse leaves the present font in place.
  if (widget_ && parsed) widget_->setFont(MakeFont(*parsed));
}

void Control::SetTemplateFont() {
  if (widget_ && template_ && window_)
    widget_->setFont(ItemFont(*template_, window_->DialogFont()));
}

void Control::SetName(std::string_view name) {
  if (widget_) widget_->setObjectName(QString::fromUtf8(name.data(), qsizetype(name.size())));
}

void Control::SetAccessibleName(const QString& name) {
  if (widget_) widget_->setAccessibleName(name);
}

void Control::SetAccessibleDescription(const QString& description) {
  if (widget_) widget_->setAccessibleDescription(description);
}

void Control::Move(int x, int y) {
  if (widget_) widget_->move(x, y);
}

QRect Control::Geometry() const {
  return widget_ ? widget_->geometry() : QRect();
}

// For a single line, the early return needs both the same text and the same width, because the
// tooltip depends on the width: after a resize the same text is measured again.
void EditBox::SetText(const QString& text) {
  if (auto* line = qobject_cast<QLineEdit*>(widget_.data())) {
    // The same text again (the date and sender at every attachment of a message) changes
    // nothing shown, so it is not laid out and measured again.
    if (line->width() == widthAtLastText_ && line->text() == text) return;
    widthAtLastText_ = line->width();
    line->setText(text);
    // setText leaves the cursor at the end, which would scroll a long text to its tail; position 0
    // shows its beginning.
    line->setCursorPosition(0);
    // The frame on both sides and the line edit's own margin of 2 pixels each side.
    const int frame = line->hasFrame()
                          ? line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, line)
                          : 0;
    // With a width of 100 and a frame of 1, the room is 100 - 2 - 4 = 94 pixels: a text 94 wide
    // fits, one 95 wide gets the tooltip.
    const int room = line->width() - 2 * frame - 4;
    const bool fits = line->fontMetrics().horizontalAdvance(text) <= room;
    line->setToolTip(fits ? QString() : text);
  } else if (auto* box = qobject_cast<QPlainTextEdit*>(widget_.data())) {
    box->setPlainText(text);
  }
}

QString EditBox::Text() const {
  if (auto* line = qobject_cast<QLineEdit*>(widget_.data())) return line->text();
  if (auto* box = qobject_cast<QPlainTextEdit*>(widget_.data())) return box->toPlainText();
  return QString();
}

void Label::FitContent() {
  if (widget_) widget_->resize(widget_->sizeHint());
}

void Label::SetBuddy(const Control& control) {
  if (auto* label = qobject_cast<QLabel*>(widget_.data())) label->setBuddy(control.Widget());
}

void PushButton::SetReleased() {
  if (auto* button = qobject_cast<QPushButton*>(widget_.data())) button->setDown(false);
}

void PushButton::SetDefault(bool isDefault) {
  if (auto* button = qobject_cast<QPushButton*>(widget_.data())) button->setDefault(isDefault);
}

bool PushButton::IsDefault() const {
  auto* button = qobject_cast<QPushButton*>(widget_.data());
  return button != nullptr && button->isDefault();
}

void PushButton::SetShortcut(const QKeySequence& key) {
  if (auto* button = qobject_cast<QPushButton*>(widget_.data())) button->setShortcut(key);
}

void PushButton::FitContent() {
  auto* button = qobject_cast<QPushButton*>(widget_.data());
  if (button == nullptr || window_ == nullptr) return;
  // Text plus the dialog manager's margins; the style's own minimum width (80 pixels in
  // some styles) would push the button over its neighbours.
  const QFontMetrics metrics(button->font());
  const DialogUnits& units = window_->Units();
  // With a base unit 7 wide and 16 high, X(8) is 14 and Y(3) is 6, so a text 40 wide and 16 high
  // gives a button of 54 by 22. Set font and text first, since both are measured here.
  button->resize(metrics.horizontalAdvance(button->text()) + units.X(8),
                 metrics.height() + units.Y(3));
}

void RadioButton::SetChecked(bool checked) {
  auto* radio = qobject_cast<QRadioButton*>(widget_.data());
  if (radio == nullptr) return;
  if (checked || !radio->autoExclusive()) {
    radio->setChecked(checked);
    return;
  }
  // An exclusive button will not uncheck itself, but the window may leave all unchecked.
  radio->setAutoExclusive(false);
  radio->setChecked(false);
  // Exclusivity has to come back, or checking another button of the group would no longer uncheck
  // this one.
  radio->setAutoExclusive(true);
}

bool RadioButton::IsChecked() const {
  auto* radio = qobject_cast<QRadioButton*>(widget_.data());
  return radio != nullptr && radio->isChecked();
}

void RadioButton::FitContent() {
  if (widget_) widget_->resize(widget_->sizeHint());
}

void TrackBar::SetRange(int minimum, int maximum) {
  if (auto* slider = qobject_cast<QSlider*>(widget_.data())) slider->setRange(minimum, maximum);
}

void TrackBar::SetPageSize(int size) {
  if (auto* slider = qobject_cast<QSlider*>(widget_.data())) slider->setPageStep(size);
}

void TrackBar::SetPosition(int position) {
  // QSlider clamps the value to its range, so set the range before the position.
  if (auto* slider = qobject_cast<QSlider*>(widget_.data())) slider->setValue(position);
}

int TrackBar::Position() const {
  auto* slider = qobject_cast<QSlider*>(widget_.data());
  // 0 also stands for an unbound track bar, so it does not prove that the slider is at 0.
  return slider != nullptr ? slider->value() : 0;
}

void TrackBar::SetTickFrequency(int frequency) {
  if (auto* slider = qobject_cast<QSlider*>(widget_.data())) slider->setTickInterval(frequency);
}

void TrackBar::SetTextColour(const QColor& colour) {
  if (!widget_) return;
  QPalette palette = widget_->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget_->setPalette(palette);
}

void PictureBox::SetImage(const QImage& image) {
  // Kept at full size and before the widget test, so Image() returns the given picture even when
  // nothing can be drawn.
  image_ = image;
  auto* label = qobject_cast<QLabel*>(widget_.data());
  if (label == nullptr) return;
  if (image.isNull()) {
    label->clear();
    return;
  }
  // Drawn at the screen's own pixel density, so a scaled display does not enlarge (and
  // blur) a picture that fits.
  const qreal density = label->devicePixelRatioF();
  QPixmap pixmap = QPixmap::fromImage(image);
  // The room is in device pixels. A box of 100 by 80 at density 1.5 has room for 150 by 120, so a
  // 300 by 120 picture is scaled to 150 by 60.
  const QSize room = label->size() * density;
  if (pixmap.width() > room.width() || pixmap.height() > room.height()) {
    pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  // Tells Qt that the pixels are device pixels: 150 by 60 at density 1.5 then takes up 100 by 40
  // in the label. Left at 1, the picture would be laid out too large.
  pixmap.setDevicePixelRatio(density);
  label->setPixmap(pixmap);
}

ButtonBitmap ButtonBitmap::FromFile(std::span<const std::uint8_t> file) {
  ButtonBitmap bitmap;
  bitmap.image = ImageFromBytes(file);
  if (!bitmap.image.isNull()) bitmap.icon = QIcon(QPixmap::fromImage(bitmap.image));
  return bitmap;
}

bool BitmapButton::SetBitmap(std::span<const std::uint8_t> file) {
  // Decodes the file at each call; for frequent changes, decode once with FromFile and use the
  // other overload.
  return SetBitmap(ButtonBitmap::FromFile(file));
}

bool BitmapButton::SetBitmap(const ButtonBitmap& bitmap) {
  auto* button = qobject_cast<QPushButton*>(widget_.data());
  // A refused bitmap leaves the previous image and icon showing.
  if (bitmap.image.isNull() || button == nullptr) return false;
  bitmap_ = bitmap.image;
  button->setIcon(bitmap.icon);
  button->setIconSize(bitmap_.size());
  button->update();
  return true;
}

bool BitmapButton::SetTemplateBitmap() {
  // For a bitmap button, the template item's text field holds the resource path, not a caption.
  return template_ != nullptr && SetBitmap(resources::Get(template_->text));
}

void BitmapButton::FitContent() {
  // Needs a bitmap set beforehand, otherwise the size stays as it is. A 16 by 16 bitmap gives a
  // button of 20 by 20.
  if (widget_ && !bitmap_.isNull()) widget_->resize(bitmap_.width() + 4, bitmap_.height() + 4);
}

bool Toolbar::Create(Window& window) {
  if (!window.Exists()) return false;
  auto* bar = new QToolBar(window.Widget());
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setGeometry(0, 0, 1, 1);
  // A toolbar made by code has no template item, so template_ stays null and SetTemplateFont does
  // nothing for it.
  Attach(window, bar, nullptr);
  // Attach connects QAbstractButton widgets, which a QToolBar is not, so its clicks are wired
  // here. The command is the number AddButton stored in the action.
  QObject::connect(bar, &QToolBar::actionTriggered, bar,
                   [this](QAction* action) { RaiseClick(action->data().toInt()); });
  bar->setGeometry(0, 0, window.Widget()->width(), bar->sizeHint().height());
  bar->show();
  return true;
}

QToolBar* Toolbar::Bar() const {
  return qobject_cast<QToolBar*>(widget_.data());
}

void Toolbar::SetImageSize(QSize size) {
  if (QToolBar* bar = Bar()) bar->setIconSize(size);
}

void Toolbar::SetButtonSize(QSize size) {
  // Stored for later AddButton calls; buttons already on the bar keep their size.
  buttonSize_ = size;
}

bool Toolbar::AddButton(int command, std::span<const std::uint8_t> image, const QString& text) {
  QToolBar* bar = Bar();
  const QImage picture = ImageFromBytes(image);
  // Tested before anything is added, so a missing image leaves no blank button behind.
  if (bar == nullptr || picture.isNull()) return false;
  QAction* action = bar->addAction(QIcon(QPixmap::fromImage(picture)), text);
  action->setData(command);
  if (QWidget* button = bar->widgetForAction(action)) button->setFixedSize(buttonSize_);
  // A new button can change the bar's preferred height, so the bar is laid out again across the
  // window's full width.
  bar->setGeometry(0, 0, window_->Widget()->width(), bar->sizeHint().height());
  return true;
}

void Toolbar::SetToolTip(const QString& text) {
  if (widget_) widget_->setToolTip(text);
}

void Toolbar::Repaint() {
  // repaint() draws at once, without waiting for control to return to the message loop.
  if (widget_) widget_->repaint();
}

// Sizes are applied before the buttons are added, because AddButton fixes each button's size as it
// makes it.
bool ToolbarButtons::Load(std::string_view resourceName) {
  if (window_ == nullptr || toolbar_ == nullptr) return false;
  std::string error;
  const std::optional<ToolbarTemplate> data = LoadToolbarTemplate(resourceName, error);
  if (!data) return false;
  // The sizes hold for every button, wherever they stand in the file.
  if (data->imageSize) {
    toolbar_->SetImageSize(QSize(data->imageSize->width, data->imageSize->height));
  }
  if (data->buttonSize) {
    toolbar_->SetButtonSize(QSize(data->buttonSize->width, data->buttonSize->height));
  }
  bool ok = true;
  for (const ToolbarButtonTemplate& button : data->buttons) {
    // AddButton stands left of && so that it runs even after a failure: with the second of three
    // images missing, the first and third buttons still appear and the result is false.
    ok = toolbar_->AddButton(button.command, resources::Get(button.image),
                             QString::fromStdString(button.text)) &&
         ok;
  }
  return ok;
}

}  // namespace vantrel::kit
