// A window built from a template: the window and its controls come from the template's data,
// then the creation event runs before the window is first shown. Close requests are
// asynchronous and go through the close-request handlers; when none handles one, the
// default processing destroys the window (a modal one ends its dialog instead). Destroying
// raises the destruction event, then the window and its controls are gone.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QElapsedTimer>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "dialog_units.h"
#include "events.h"
#include "window_template.h"

class QDialog;

namespace vantrel::kit {

class Window {
 public:
  Window();
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  EventHandlers& Handlers(EventKind kind);

  // A modeless window without owner (a top-level window) or owned by `owner`. False when
  // the template is missing or invalid; then no window exists.
  bool Create(std::string_view templateName, Window* owner);
  // A modal dialog owned by `owner`: created, run until EndModal, destroyed. The dialog's
  // result, or no value when it could not be created.
  std::optional<int> RunModal(std::string_view templateName, Window* owner);
  void EndModal(int result);

  // Posts a close request; it takes effect once control is back in an event loop, and is
  // ignored when the window is gone by then.
  void RequestClose();
  // Runs `step` once control is back in an event loop, after what is pending there; dropped
  // when the window object is gone by then.
  void Post(std::function<void()> step);
  // The destruction event, then the window and its controls go. Nothing when there is none.
  void Destroy();
  bool Exists() const { return !widget_.isNull(); }

  QWidget* Widget() const { return widget_.data(); }
  // The control of the template with that id; null when there is none (or no window).
  QWidget* Item(int id) const;
  const WindowTemplate* Template() const { return template_.get(); }
  const DialogUnits& Units() const { return *units_; }
  const QFont& DialogFont() const { return dialogFont_; }

  void SetFont(std::string_view descriptor);
  void SetName(std::string_view name);
  void SetToolTip(const QString& text);
  // Stored only: this platform starts no help viewer.
  void SetHelpFile(std::string path) { helpFile_ = std::move(path); }
  const std::string& HelpFile() const { return helpFile_; }
  void SetTitle(const QString& title);
  void Show();
  // Centres the window on the screen's work area, kept inside it.
  void CentreOnWorkArea();
  // Height of the whole window, frame included.
  void SetOuterHeight(int pixels);
  // Paints pending changes now, or at the end of the frame time when the last paint was
  // less than one ago; without running the event loop (so no input and no queued close
  // request is processed in the middle of the caller's work).
  void RepaintNow();
  // For the window's own surface, at each update request: true when the paint is to wait
  // for the end of the frame time, which then paints it.
  bool HoldPaintUntilNextFrame();

 private:
  bool Build(std::string_view templateName, Window* owner, bool modal);
  void HandleCloseRequest();

  std::map<EventKind, EventHandlers> handlers_;
  std::unique_ptr<WindowTemplate> template_;
  std::unique_ptr<DialogUnits> units_;
  QFont dialogFont_;
  QPointer<QWidget> widget_;
  QDialog* dialog_ = nullptr;  // the widget while it runs as a modal dialog
  std::map<int, QPointer<QWidget>> items_;
  std::string helpFile_;
  QObject queue_;  // context of the queued close requests; they die with the window object
  QElapsedTimer sinceRepaint_;
  bool paintHeld_ = false;  // a held update waits for the end of the frame time
};

}  // namespace vantrel::kit
