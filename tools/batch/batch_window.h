// The window the engine talks to when there is none: it keeps the texts the window would
// show, answers the dialogs from the batch's decisions and prints errors to standard error.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "text_only_window.h"

namespace vantrel::batch {

class BatchWindow final : public TextOnlyWindow {
 public:
  explicit BatchWindow(std::string mailFilePath) : mailFilePath_(std::move(mailFilePath)) {}

  // Where the next save dialog "chooses": a fixed path, or a free name in a folder.
  void SaveToPath(std::string path);
  void SaveIntoFolder(std::string folder);
  // A dry run: each name given out counts as taken afterwards, as the written file would.
  void ReserveNamesGivenOut() { reserveNames_ = true; }
  // Called whenever the engine has the window repaint: the batch's progress display.
  void OnRepaint(std::function<void()> callback) { onRepaint_ = std::move(callback); }
  // Receives each message the engine shows that the batch does not answer itself, as one
  // line of text without its line end.
  void OnMessage(std::function<void(const std::string&)> callback) {
    onMessage_ = std::move(callback);
  }

  // The path the last save dialog returned, and whether an overwrite was refused since.
  const std::string& LastSavePath() const { return lastSavePath_; }
  // Where the last save into a folder would have gone had the name been free ("" when the
  // path was given).
  const std::string& LastWantedPath() const { return lastWantedPath_; }
  bool OverwriteRefused() const { return overwriteRefused_; }

  void RepaintNow() override;
  std::optional<std::string> AskOpenFile(const FileDialogRequest& request) override;
  std::optional<std::string> AskSaveFile(const FileDialogRequest& request) override;
  MessageAnswer ShowMessage(const MessageRequest& request) override;

 private:
  std::string mailFilePath_;
  std::optional<std::string> savePath_;
  std::optional<std::string> saveFolder_;
  std::string lastSavePath_;
  std::string lastWantedPath_;
  bool reserveNames_ = false;
  std::set<std::string> namesGivenOut_;
  bool overwriteRefused_ = false;
  std::function<void()> onRepaint_;
  std::function<void(const std::string&)> onMessage_;
};

}  // namespace vantrel::batch
