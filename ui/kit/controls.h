// Control objects: each binds to one template control of a window by id and works on it.
// Deleting a control object leaves the control itself to its window.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QMetaObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include "events.h"
#include "window_template.h"

class QToolBar;

namespace vantrel::kit {

class Window;

class Control {
 public:
  Control() = default;
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // False when the window has no control of that id.
  bool Bind(Window& window, int id);
  // Makes the control in the window from an item the code holds (not the window's
  // template), as the template would make it; `item` must outlive the control object.
  bool Create(Window& window, const ControlTemplate& item);

  QWidget* Widget() const { return widget_.data(); }
  const ControlTemplate* Template() const { return template_; }

  virtual void SetText(const QString& text);
  virtual QString Text() const;
  void SetVisible(bool visible);
  // As the control itself is set, whether or not its window is shown yet.
  bool IsVisible() const;
  void SetEnabled(bool enabled);
  bool IsEnabled() const;
  void SetFont(std::string_view descriptor);
  // The template's font, or the window's dialog font when it names none.
  void SetTemplateFont();
  void SetName(std::string_view name);
  // What assistive technology (screen readers) announces for the control.
  void SetAccessibleName(const QString& name);
  void SetAccessibleDescription(const QString& description);
  void Move(int x, int y);
  QRect Geometry() const;
  // Resizes the control to fit its text (or bitmap); nothing for kinds that do not fit.
  virtual void FitContent() {}

  EventHandlers& ClickHandlers() { return clickHandlers_; }

 protected:
  void Attach(Window& window, QWidget* widget, const ControlTemplate* item);
  void RaiseClick(int command = 0);

  Window* window_ = nullptr;
  QPointer<QWidget> widget_;
  const ControlTemplate* template_ = nullptr;

 private:
  EventHandlers clickHandlers_;
  QMetaObject::Connection clickConnection_;
};

// A single-line box whose text does not fit shows all of it as its tooltip.
class EditBox final : public Control {
 public:
  void SetText(const QString& text) override;
  QString Text() const override;

 private:
  int widthAtLastText_ = -1;  // the line edit's width when its text and tooltip were set
};

class Label final : public Control {
 public:
  void FitContent() override;
  // The control this label names (its keyboard buddy).
  void SetBuddy(const Control& control);
};

class PushButton final : public Control {
 public:
  void SetReleased();
  void FitContent() override;
  // Return presses the window's default button (a focused push button takes it itself).
  void SetDefault(bool isDefault);
  bool IsDefault() const;
  void SetShortcut(const QKeySequence& key);
};

class RadioButton final : public Control {
 public:
  void SetChecked(bool checked);
  bool IsChecked() const;
  void FitContent() override;
};

class GroupBox final : public Control {};

class TrackBar final : public Control {
 public:
  void SetRange(int minimum, int maximum);
  void SetPageSize(int size);
  void SetPosition(int position);
  int Position() const;
  void SetTickFrequency(int frequency);
  void SetTextColour(const QColor& colour);
};

// Shows a picture centred, one image pixel on one pixel of the screen whatever the display
// scaling; one larger than the box is scaled down to fit, keeping its aspect ratio. A null
// image empties the box.
class PictureBox final : public Control {
 public:
  void SetImage(const QImage& image);
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
};

// A button's bitmap decoded once, with the icon made from it, for a button whose bitmap
// changes many times a second (the busy indicator).
struct ButtonBitmap {
  // Null when the bytes of the BMP (or other image) file hold no image.
  static ButtonBitmap FromFile(std::span<const std::uint8_t> file);
  QImage image;
  QIcon icon;
};

class BitmapButton final : public Control {
 public:
  // The bytes of a BMP (or other image) file; false when they hold no image.
  bool SetBitmap(std::span<const std::uint8_t> file);
  // False when the bitmap is null.
  bool SetBitmap(const ButtonBitmap& bitmap);
  // The bitmap named in the template (a resource path).
  bool SetTemplateBitmap();
  const QImage& Bitmap() const { return bitmap_; }
  // The bitmap's size plus 4 pixels each way.
  void FitContent() override;

 private:
  QImage bitmap_;
};

// A toolbar child window along the top edge of its window, made by code.
class Toolbar final : public Control {
 public:
  bool Create(Window& window);
  void SetImageSize(QSize size);
  void SetButtonSize(QSize size);
  bool AddButton(int command, std::span<const std::uint8_t> image, const QString& text);
  void SetToolTip(const QString& text);
  void Repaint();
  QToolBar* Bar() const;

 private:
  QSize buttonSize_{24, 24};
};

// A toolbar's buttons from their data file "templates/<name>.tpl" (window_template.h).
class ToolbarButtons {
 public:
  void Bind(Window& window, Toolbar& toolbar) {
    window_ = &window;
    toolbar_ = &toolbar;
  }
  // False when the resource is missing or malformed, or an image is missing.
  bool Load(std::string_view resourceName);

 private:
  Window* window_ = nullptr;
  Toolbar* toolbar_ = nullptr;
};

}  // namespace vantrel::kit
