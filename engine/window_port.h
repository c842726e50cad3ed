// The engine's only way to the window. The Qt main window implements it, the batch tool
// implements it without any window, and tests implement it with a recording fake.
//
// Texts handed to the window are single-byte text (windows-1252, as read from the mail
// file); the window decides how to display them. Paths are in the platform's own
// encoding (UTF-8 on Linux).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Every control of the main window the engine touches, named as the window names them.
enum class Control : int {
  textb_MailsProcessed,
  label_Processed,
  label_File,
  TextbFile,
  TextbDate,
  TextbSender,
  TextbSubject,
  label_Date,
  label_Sender,
  label_Subject,
  TextbRecipient,
  label_Recipient,
  pictb_1,
  cb_Resize,
  slider,
  label_Smaller,
  label_Larger,
  groupb_Resize,
  groupb_WhatToDo,
  optb_Detach,
  optb_Delete,
  optb_Retain,
  groupb_ToDoChoice,
  cb_DoIt,
  pictbttn_Timer,
  label_Included,
  groupb_1,
  label_NoImage,
  toolb,
  label_Wait,
  label_InProcess,
  cb_Cancel,
  TextbMailSize,
  label_Size,
  TextbFileSize,
  label_MailSize,
  label_FileSize,
};
inline constexpr int kControlCount = static_cast<int>(Control::label_FileSize) + 1;

// The control's member name ("TextbDate", "optb_Retain", ...).
const char* ControlName(Control control);

enum class MessageIcon { None, Error, Information, Warning };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

struct MessageRequest {
  std::string caption;
  std::string text;
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
};

struct FileDialogRequest {
  std::string title;
  std::string initialFolder;  // may be empty: the platform's default place
  std::string proposedName;   // save dialog only
  std::string filterPattern;  // save dialog only: the attachment's extension, may be empty
};

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  virtual void SetText(Control control, std::string_view text) = 0;
  virtual void SetVisible(Control control, bool visible) = 0;
  virtual void SetEnabled(Control control, bool enabled) = 0;
  // Radio buttons: checking one unchecks the others of its group.
  virtual void SetChecked(Control control, bool checked) = 0;
  virtual void SetTitle(std::string_view title) = 0;
  // Carry out pending repaints now; the engine does not return to the event loop while it reads.
  virtual void RepaintNow() = 0;

  // Layout adjustment at the start of a run; its last step shows the window.
  virtual void ArrangeForRun() = 0;
  // Puts busy-indicator frame 101..104 on pictbttn_Timer.
  virtual void SetBusyFrame(int bitmapId) = 0;
  // Previews of the attachment on display. `data` stays alive and unchanged until the
  // next part starts, so the window may keep a reference for a later resize.
  virtual void ShowBitmapPreview(const std::vector<std::uint8_t>& data) = 0;
  virtual void ShowJpegPreview(const std::vector<std::uint8_t>& data) = 0;

  // Modal dialogs; no value when the user cancelled.
  virtual std::optional<std::string> AskOpenFile(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> AskSaveFile(const FileDialogRequest& request) = 0;
  virtual MessageAnswer ShowMessage(const MessageRequest& request) = 0;

  // Asynchronous close request: takes effect once control is back in the event loop.
  virtual void RequestClose() = 0;
};

}  // namespace vantrel
