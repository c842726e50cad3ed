// The window the engine talks to when there is none: it keeps the texts the window would
// show, answers the dialogs from the batch's decisions and prints errors to standard error.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "window_port.h"

namespace vantrel::batch {

class BatchWindow final : public WindowPort {
 public:
  explicit BatchWindow(std::string mailFilePath) : mailFilePath_(std::move(mailFilePath)) {}

  // Where the next save dialog "chooses": a fixed path, or a free name in a folder.
  void SaveToPath(std::string path);
  void SaveIntoFolder(std::string folder);
  // Called whenever the engine has the window repaint: the batch's progress display.
  void OnRepaint(std::function<void()> callback) { onRepaint_ = std::move(callback); }
  // Called before a message is printed (to clear the progress line).
  void OnBeforePrint(std::function<void()> callback) { onBeforePrint_ = std::move(callback); }

  const std::string& Text(Control control) const {
    return texts_[static_cast<std::size_t>(control)];
  }
  // The path the last save dialog returned, and whether an overwrite was refused since.
  const std::string& LastSavePath() const { return lastSavePath_; }
  bool OverwriteRefused() const { return overwriteRefused_; }
  bool EndOfProcessShown() const { return endOfProcessShown_; }

  void SetText(Control control, std::string_view text) override;
  void SetVisible(Control, bool) override {}
  void SetEnabled(Control, bool) override {}
  void SetChecked(Control, bool) override {}
  void SetTitle(std::string_view) override {}
  void RepaintNow() override;
  void ArrangeForRun() override {}
  void SetBusyFrame(int) override {}
  void ShowBitmapPreview(const std::vector<std::uint8_t>&) override {}
  void ShowJpegPreview(const std::vector<std::uint8_t>&) override {}
  std::optional<std::string> AskOpenFile(const FileDialogRequest& request) override;
  std::optional<std::string> AskSaveFile(const FileDialogRequest& request) override;
  MessageAnswer ShowMessage(const MessageRequest& request) override;
  void RequestClose() override {}

 private:
  std::string mailFilePath_;
  std::array<std::string, kControlCount> texts_;
  std::optional<std::string> savePath_;
  std::optional<std::string> saveFolder_;
  std::string lastSavePath_;
  bool overwriteRefused_ = false;
  bool endOfProcessShown_ = false;
  std::function<void()> onRepaint_;
  std::function<void()> onBeforePrint_;
};

}  // namespace vantrel::batch
