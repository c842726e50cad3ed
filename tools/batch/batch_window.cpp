#include "batch_window.h"

#include "text_fields.h"
#include "unique_name.h"

namespace vantrel::batch {

namespace {

// Message box texts carry line breaks for the box's layout; one line reads better here.
std::string OneLine(const std::string& text) {
  std::string out;
  bool pendingBlank = false;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      pendingBlank = !out.empty();
      continue;
    }
    if (pendingBlank && c != ' ') out += ' ';
    pendingBlank = false;
    out += c;
  }
  return out;
}

}  // namespace

void BatchWindow::SaveToPath(std::string path) {
  savePath_ = std::move(path);
  saveFolder_.reset();
  overwriteRefused_ = false;
}

void BatchWindow::SaveIntoFolder(std::string folder) {
  saveFolder_ = std::move(folder);
  savePath_.reset();
  overwriteRefused_ = false;
}

void BatchWindow::RepaintNow() {
  if (onRepaint_) onRepaint_();
}

std::optional<std::string> BatchWindow::AskOpenFile(const FileDialogRequest&) {
  return mailFilePath_;
}

std::optional<std::string> BatchWindow::AskSaveFile(const FileDialogRequest& request) {
  lastWantedPath_.clear();
  if (savePath_) {
    lastSavePath_ = *savePath_;
  } else if (saveFolder_) {
    const std::string name = PlatformFileName(request.proposedName);
    lastSavePath_ = FreePathIn(*saveFolder_, name, reserveNames_ ? &namesGivenOut_ : nullptr);
    if (reserveNames_) namesGivenOut_.insert(lastSavePath_);
    lastWantedPath_ = WantedPathIn(*saveFolder_, name);
  } else {
    return std::nullopt;  // no detach planned: like a cancelled dialog
  }
  return lastSavePath_;
}

MessageAnswer BatchWindow::ShowMessage(const MessageRequest& request) {
  switch (request.kind) {
    case MessageKind::EndOfProcess:
      return MessageAnswer::Ok;
    case MessageKind::OverwriteQuestion:
      // Nothing is ever overwritten; the batch reports the attachment as kept.
      overwriteRefused_ = true;
      return MessageAnswer::No;
    case MessageKind::SaveCancelled:
    case MessageKind::SaveFailed:
    case MessageKind::DetachUnavailable:
    case MessageKind::CancelQuestion:
    case MessageKind::CancelWriteFailed:
      // The batch tells of attachments it could not detach in its own words.
      return request.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    default:
      break;
  }
  if (onMessage_) onMessage_(request.caption + ": " + OneLine(request.text));
  return request.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

}  // namespace vantrel::batch
