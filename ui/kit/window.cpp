#include "window.h"

#include <algorithm>
#include <utility>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

#include "font_descriptor.h"
#include "template_items.h"

namespace vantrel::kit {

// The surfaces turn the platform's close (close box, system menu, close key, Escape in a
// dialog) into the window's asynchronous close request.
template <typename QtWidget>
class Surface : public QtWidget {
 public:
  template <typename... Args>
  explicit Surface(Window& window, Args&&... args)
      : QtWidget(std::forward<Args>(args)...), window_(window) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    window_.RequestClose();
  }

  void resizeEvent(QResizeEvent* event) override {
    QtWidget::resizeEvent(event);
    window_.Handlers(EventKind::Resize).Dispatch({EventKind::Resize, &window_, nullptr});
  }

  // The window's tooltip belongs to its own surface: a control without a tooltip of its
  // own passes the request up, and it is not shown over that control.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest && window_.HoldPaintUntilNextFrame()) return true;
    if (event->type() == QEvent::ToolTip &&
        this->childAt(static_cast<QHelpEvent*>(event)->pos()) != nullptr) {
      QToolTip::hideText();
      event->ignore();
      return true;
    }
    return QtWidget::event(event);
  }

  Window& window_;
};

class WindowSurface final : public Surface<QWidget> {
 public:
  WindowSurface(Window& window, QWidget* owner)
      : Surface(window, owner,
                Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                    Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {}

 protected:
  // Return and Enter as in a dialog: a focused push button takes them, otherwise the
  // default button does, when the window has one that can be pressed.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
      if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (QPushButton* button = ButtonForReturn()) {
          button->click();
          return;
        }
      }
    }
    Surface::keyPressEvent(event);
  }

 private:
  QPushButton* ButtonForReturn() const {
    const auto pressable = [](const QPushButton* b) { return b->isVisible() && b->isEnabled(); };
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused && pressable(focused)) {
      return focused;
    }
    for (QPushButton* button : findChildren<QPushButton*>()) {
      if (button->isDefault() && pressable(button)) return button;
    }
    return nullptr;
  }
};

class DialogSurface final : public Surface<QDialog> {
 public:
  DialogSurface(Window& window, QWidget* owner) : Surface(window, owner) {}
  void reject() override { window_.RequestClose(); }
};

namespace {

QFont TemplateDialogFont(const WindowTemplate& form) {
  const auto descriptor = ParseFontDescriptor(form.font);
  return MakeFont(descriptor ? *descriptor : FontDescriptor{8, "MS Sans Serif", false});
}

}  // namespace

Window::Window() = default;

Window::~Window() {
  // No events any more: whoever handled them may be half gone.
  delete widget_.data();
}

EventHandlers& Window::Handlers(EventKind kind) {
  return handlers_[kind];
}

bool Window::Build(std::string_view templateName, Window* owner, bool modal) {
  std::string error;
  auto form = LoadWindowTemplate(templateName, error);
  if (!form) return false;
  template_ = std::make_unique<WindowTemplate>(std::move(*form));
  dialogFont_ = TemplateDialogFont(*template_);
  units_ = std::make_unique<DialogUnits>(dialogFont_);

  QWidget* ownerWidget = owner != nullptr ? owner->Widget() : nullptr;
  QWidget* surface = nullptr;
  if (modal) {
    dialog_ = new DialogSurface(*this, ownerWidget);
    dialog_->setModal(true);
    surface = dialog_;
  } else {
    surface = new WindowSurface(*this, ownerWidget);
  }
  widget_ = surface;
  surface->setFont(dialogFont_);
  surface->setWindowTitle(QString::fromStdString(template_->title));
  const QRect area = units_->Rect(template_->x, template_->y, template_->width, template_->height);
  if (template_->Has("fixed-frame")) {
    surface->setFixedSize(area.size());
  } else {
    surface->resize(area.size());
  }
  QPoint origin = area.topLeft();
  if (ownerWidget != nullptr) origin = ownerWidget->mapToGlobal(origin);
  surface->move(origin);

  items_.clear();
  for (const ControlTemplate& item : template_->controls) {
    items_[item.id] = CreateTemplateItem(item, surface, *units_, dialogFont_);
  }
  // Group boxes lie under what they frame.
  for (auto& [id, widget] : items_) {
    if (qobject_cast<QGroupBox*>(widget.data()) != nullptr) widget->lower();
  }
  return true;
}

bool Window::Create(std::string_view templateName, Window* owner) {
  if (Exists() || !Build(templateName, owner, false)) return false;
  const Event event{EventKind::Creation, this, nullptr};
  Handlers(EventKind::Creation).Dispatch(event);
  return true;
}

std::optional<int> Window::RunModal(std::string_view templateName, Window* owner) {
  if (Exists() || !Build(templateName, owner, true)) return std::nullopt;
  const Event event{EventKind::Creation, this, nullptr};
  Handlers(EventKind::Creation).Dispatch(event);
  if (!Exists() || dialog_ == nullptr) return std::nullopt;
  const int result = dialog_->exec();
  dialog_ = nullptr;
  Destroy();
  return result;
}

void Window::EndModal(int result) {
  if (dialog_ != nullptr) dialog_->done(result);
}

void Window::RequestClose() {
  QMetaObject::invokeMethod(
      &queue_, [this] { HandleCloseRequest(); }, Qt::QueuedConnection);
}

void Window::Post(std::function<void()> step) {
  QMetaObject::invokeMethod(&queue_, std::move(step), Qt::QueuedConnection);
}

void Window::HandleCloseRequest() {
  if (!Exists()) return;
  const Event event{EventKind::CloseRequest, this, nullptr};
  if (Handlers(EventKind::CloseRequest).Dispatch(event)) return;
  if (dialog_ != nullptr) {
    EndModal(0);
  } else {
    Destroy();
  }
}

void Window::Destroy() {
  if (!Exists()) return;
  const Event event{EventKind::Destruction, this, nullptr};
  Handlers(EventKind::Destruction).Dispatch(event);
  QWidget* widget = widget_.data();
  widget_.clear();
  items_.clear();
  if (dialog_ != nullptr) {
    // Still inside its own modal loop: let the loop end first.
    dialog_->done(0);
    dialog_ = nullptr;
    widget->deleteLater();
  } else {
    delete widget;
  }
}

QWidget* Window::Item(int id) const {
  const auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second.data();
}

void Window::SetFont(std::string_view descriptor) {
  const auto parsed = ParseFontDescriptor(descriptor);
  if (Exists() && parsed) widget_->setFont(MakeFont(*parsed));
}

void Window::SetName(std::string_view name) {
  if (Exists()) widget_->setObjectName(QString::fromUtf8(name.data(), qsizetype(name.size())));
}

void Window::SetToolTip(const QString& text) {
  if (Exists()) widget_->setToolTip(text);
}

void Window::SetTitle(const QString& title) {
  if (Exists()) widget_->setWindowTitle(title);
}

void Window::Show() {
  if (Exists()) widget_->show();
}

void Window::CentreOnWorkArea() {
  if (!Exists()) return;
  QScreen* screen =
      widget_->screen() != nullptr ? widget_->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QSize frame = widget_->frameGeometry().size();
  int x = area.x() + (area.width() - frame.width()) / 2;
  int y = area.y() + (area.height() - frame.height()) / 2;
  x = std::max({std::min(x, area.right() + 1 - frame.width()), area.x(), 0});
  y = std::max({std::min(y, area.bottom() + 1 - frame.height()), area.y(), 0});
  widget_->move(x, y);
}

void Window::SetOuterHeight(int pixels) {
  if (!Exists()) return;
  const int frame = widget_->frameGeometry().height() - widget_->height();
  const int height = std::max(0, pixels - frame);
  if (template_->Has("fixed-frame")) {
    widget_->setFixedSize(widget_->width(), height);
  } else {
    widget_->resize(widget_->width(), height);
  }
}

namespace {

// A screen shows no more than about sixty pictures a second.
constexpr qint64 kFrameMilliseconds = 16;

}  // namespace

// While the engine reads it asks for a repaint at every step it wants seen, far more often
// than a screen shows pictures. Each request paints what changed, and only that: every
// control marks its own area as it changes. A request within a frame time of the last paint
// waits for the end of that frame time (HoldPaintUntilNextFrame).
void Window::RepaintNow() {
  if (!Exists()) return;
  QEvent update(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(widget_.data(), &update);
}

// Stops answered quicker than a frame time would each be painted, though no screen could
// show them: an update that comes within a frame time of the last paint is painted at the
// end of that frame time instead, together with whatever changed meanwhile.
bool Window::HoldPaintUntilNextFrame() {
  if (!sinceRepaint_.isValid() || sinceRepaint_.elapsed() >= kFrameMilliseconds) {
    sinceRepaint_.start();
    return false;
  }
  if (!paintHeld_) {
    paintHeld_ = true;
    QTimer::singleShot(kFrameMilliseconds - sinceRepaint_.elapsed(), &queue_, [this] {
      paintHeld_ = false;
      sinceRepaint_.invalidate();
      RepaintNow();
    });
  }
  return true;
}

}  // namespace vantrel::kit
