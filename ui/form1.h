// The main window: the base layer's controls, the presenter of the run with the window's
// side of it (WindowPort), the preview's picture box (PictureSink) and the click wiring.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QRect>
#include <QSize>

#include "form1_base.h"
#include "preview_display.h"
#include "processing_state.h"
#include "run_presenter.h"
#include "settings_store.h"
#include "temp_dir.h"
#include "window_port.h"

namespace vantrel {

struct Form1Options {
  // Where the settings file lives; empty: the executable's directory.
  std::string programDirectory;
  // A mail file or folder to open without the open dialog (the program's argument); empty:
  // the dialog asks. (A plain string: GCC 12 misreads an optional one in the application's
  // static initialiser as used uninitialised.)
  std::string pathToOpen;
};

class Form1 final : public __Form1_Base, public WindowPort, public PictureSink {
 public:
  explicit Form1(const Form1Options& options = {});
  ~Form1() override;

  ProcessingState& State() { return presenter_.State(); }
  // The rule for the rest, or the copy of the rest as it is, goes on by itself.
  bool RunsByItself() const { return presenter_.RunsByItself(); }
  // The control object behind a control id; null before creation or after destruction.
  kit::Control* ControlFor(Control control) const;

  // WindowPort
  void SetText(Control control, std::string_view text) override;
  void SetVisible(Control control, bool visible) override;
  void SetEnabled(Control control, bool enabled) override;
  void SetChecked(Control control, bool checked) override;
  void SetTitle(std::string_view title) override;
  void RepaintNow() override;
  void Later(std::function<void()> step) override;
  void ArrangeForRun() override;
  void SetBusyFrame(int bitmapId) override;
  void ShowBitmapPreview(const std::vector<std::uint8_t>& data) override;
  void ShowJpegPreview(const std::vector<std::uint8_t>& data) override;
  std::optional<std::string> AskOpenFile(const FileDialogRequest& request) override;
  std::optional<std::string> AskSaveFile(const FileDialogRequest& request) override;
  MessageAnswer ShowMessage(const MessageRequest& request) override;
  std::optional<RestFields> AskRest(const RestFields& preset) override;
  void RequestClose() override;

  // PictureSink
  void SetPicture(const QImage& image) override;

  // Makes the window no larger than `available` (a screen's work area), down to its smallest
  // size, and lays it out (form1_resize.cpp).
  void FitInto(const QRect& available);
  QSize SmallestSize() const { return smallestSize_; }
  // The size the run's layout was made for, before any fitting to a screen.
  QSize RunSize() const { return baseSize_; }

 protected:
  bool OnMembersReady() override;
  void Unwire() override;

 private:
  void Wire();
  bool WhileWaiting(void (*action)(RunPresenter&));
  bool HelpClicked();

  // Accessible names and keys (form1_accessibility.cpp).
  void DescribeControls();
  // The count box is named by whichever of its two labels is shown.
  void NameCountBox();
  void NamePicture(const QImage& image);
  // "Do it" is the default button exactly while the run waits at a stop with it shown.
  void UpdateDefaultButton();

  // The layout the run starts with, its smallest size, and the layout at the current size.
  void RememberRunLayout();
  void LayOut();
  void FitOnScreen();
  QSize baseSize_;
  QSize smallestSize_;
  int lowerLeftTop_ = 0;   // "What to do" and what lies below it on the left ...
  int lowerLeftRise_ = 0;  // ... may move up so far into the room above it
  std::vector<std::pair<Control, QRect>> baseGeometry_;
  QImage shownPicture_;

  // The busy indicator's frames by bitmap id, each decoded the first time it is shown.
  std::map<int, kit::ButtonBitmap> busyFrames_;
  std::optional<std::string> pathToOpen_;
  std::unique_ptr<SettingsStore> settings_;
  PreviewTempDir previewDir_;
  PreviewDisplay preview_;
  RunPresenter presenter_;

  struct Wiring {
    kit::EventHandlers* list;
    kit::EventHandlers::Token token;
  };
  std::vector<Wiring> wiring_;
};

}  // namespace vantrel
