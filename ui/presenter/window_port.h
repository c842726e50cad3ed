// The presenter's way to the main window: the controls it shows the run in, and the dialogs.
// The Qt main window implements it, and tests implement it with a recording fake.
//
// Texts handed to the window are UTF-8: header texts and names decoded from whatever the
// mail file holds. Paths are in the platform's own encoding (UTF-8 on Linux).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decision_choice.h"

namespace vantrel {

// Every control of the main window the presenter touches, in the window's member order (which
// is also the order of their template ids): member name, template id (0: made by code, not
// by the template) and kind. This list is the only one: the enum below, the controls' names,
// the window's members and their creation, binding, set-up and deletion are made from it.
#define VANTREL_MAIN_WINDOW_CONTROLS(X) \
  X(textb_MailsProcessed, 102, EditBox) \
  X(label_Processed, 103, Label)        \
  X(label_File, 104, Label)             \
  X(TextbFile, 105, EditBox)            \
  X(TextbDate, 106, EditBox)            \
  X(TextbSender, 107, EditBox)          \
  X(TextbSubject, 108, EditBox)         \
  X(label_Date, 109, Label)             \
  X(label_Sender, 110, Label)           \
  X(label_Subject, 111, Label)          \
  X(TextbRecipient, 112, EditBox)       \
  X(label_Recipient, 113, Label)        \
  X(pictb_1, 114, PictureBox)           \
  X(cb_Resize, 115, PushButton)         \
  X(slider, 116, TrackBar)              \
  X(label_Smaller, 117, Label)          \
  X(label_Larger, 118, Label)           \
  X(groupb_Resize, 119, GroupBox)       \
  X(groupb_WhatToDo, 121, GroupBox)     \
  X(optb_Detach, 122, RadioButton)      \
  X(optb_Delete, 123, RadioButton)      \
  X(optb_Retain, 124, RadioButton)      \
  X(groupb_ToDoChoice, 125, GroupBox)   \
  X(cb_DoIt, 126, PushButton)           \
  X(cb_Rest, 0, PushButton)             \
  X(pictbttn_Timer, 127, BitmapButton)  \
  X(label_Included, 128, Label)         \
  X(groupb_1, 129, GroupBox)            \
  X(label_NoImage, 130, Label)          \
  X(toolb, 0, Toolbar)                  \
  X(label_Wait, 133, Label)             \
  X(label_InProcess, 135, Label)        \
  X(label_RestProgress, 0, Label)       \
  X(cb_Cancel, 136, PushButton)         \
  X(TextbMailSize, 137, EditBox)        \
  X(label_Size, 138, Label)             \
  X(TextbFileSize, 139, EditBox)        \
  X(label_MailSize, 140, Label)         \
  X(label_FileSize, 141, Label)

enum class Control : int {
#define VANTREL_CONTROL_ENUMERATOR(member, id, kind) member,
  VANTREL_MAIN_WINDOW_CONTROLS(VANTREL_CONTROL_ENUMERATOR)
#undef VANTREL_CONTROL_ENUMERATOR
};
#define VANTREL_COUNT_CONTROL(member, id, kind) +1
inline constexpr int kControlCount = 0 VANTREL_MAIN_WINDOW_CONTROLS(VANTREL_COUNT_CONTROL);
#undef VANTREL_COUNT_CONTROL

// The control's member name ("TextbDate", "optb_Retain", ...).
const char* ControlName(Control control);

enum class MessageIcon { None, Error, Information, Warning };
// ThreeWays: the request names its own three buttons (`choices`); the answers are Yes, No
// and Cancel for the first, the second and the third (also Escape and the close box).
enum class MessageButtons { Ok, YesNo, ThreeWays };
enum class MessageAnswer { Ok, Yes, No, Cancel };

// What a message box is about, so that tests can tell them apart without reading their texts.
enum class MessageKind {
  Other,
  EndOfProcess,        // the run is complete
  FormatError,         // the first line is no message separator
  FileError,           // the mail file or the new file cannot be used
  ProcessingStopped,   // a read or write error stopped the run
  SaveCancelled,       // "Save Cancelled. Renew selection"
  OverwriteQuestion,   // the chosen file exists: overwrite?
  SaveFailed,          // the attachment could not be saved; it stays in the mail
  AttachmentTooLarge,  // an attachment cannot be decoded in memory: Keep or Delete only
  DetachUnavailable,   // Detach was chosen for such an attachment
  CancelQuestion,      // "Cancel anyway?"
  CancelWriteFailed,   // after a confirmed Cancel the new file could not be written
  RestFilterInvalid,   // the rest's dialog: a size or extension list that cannot be read
  SyncedFolder,        // before a folder run: a sync tool keeps the folder in step with a server
  EarlierResult,       // the mail file's new file is there from an earlier run: what now?
  TemplateInvalid,     // Vantrel.ini's NameTemplate= cannot be used
  ResultPutInPlace,    // the run's result took the mail file's place (or could not)
  ResultUndone,        // the original back from the backup (or why not)
  DetachedPutBack,     // detached files back into their messages (or why not)
};

struct MessageRequest {
  std::string caption;
  std::string text;
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
  MessageKind kind = MessageKind::Other;
  std::vector<std::string> choices;  // ThreeWays only: the buttons' texts
};

struct FileDialogRequest {
  std::string title;
  std::string initialFolder;  // may be empty: the platform's default place
  std::string proposedName;   // save dialog only
  std::string filterPattern;  // save dialog only: the attachment's extension, may be empty
  // Open dialog only: the folders it opens as they are instead of entering them (none when
  // empty).
  std::function<bool(const std::string& folder)> opensFolder;
};

// The dialog of the offer at a stop: the action for every following attachment of the file
// and the filter's fields as typed, "larger than" in KB and a list of extensions ("pdf,jpg");
// an empty field takes every attachment.
struct RestFields {
  DecisionChoice choice = DecisionChoice::Keep;
  std::string largerThanKB;
  std::string extensions;
  std::string nameTemplate = {};  // where Detach files each attachment; "" for its own name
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
  // Carry out pending repaints now; the run does not return to the event loop while it reads.
  virtual void RepaintNow() = 0;
  // Runs `step` once control is back in the event loop, after the input and paints pending
  // there; dropped when the window is gone by then. A long run goes on in such steps, so that
  // the window repaints and its Stop is heard between them.
  virtual void Later(std::function<void()> step) = 0;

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
  // Shows `preset`; the fields at OK.
  virtual std::optional<RestFields> AskRest(const RestFields& preset) = 0;

  // Asynchronous close request: takes effect once control is back in the event loop.
  virtual void RequestClose() = 0;
};

}  // namespace vantrel
