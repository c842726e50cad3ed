#include "processing_run.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "mbox_separator.h"
#include "platform.h"
#include "thunderbird_placeholder.h"
#include "tracer.h"
#include "walker.h"
#include "window_ops.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

constexpr const char* kEndOfProcessText =
    "Processing of mail file terminated."
    "\n\nTo use the new file, delete the original mail file and"
    "\nrename the new file by removing the \".new\" suffix."
    "\n\nIf you do not do anything the current mail file remains active."
    "\n\nClick OK to exit program";

constexpr const char* kUnchangedAdvice =
    "\n\nThe new file is incomplete. The mail file is unchanged:"
    " keep it and do not replace it by the new file.";

std::size_t FileNameStart(const std::string& path) {
  std::size_t start = path.size();
  while (start > 0 && !platform::IsPathSeparator(path[start - 1])) --start;
  return start;
}

void ShowError(ProcessingState& state, MessageKind kind, const std::string& caption,
               const std::string& text) {
  state.Window.ShowMessage({caption, text, MessageIcon::Error, MessageButtons::Ok, kind});
}

void StopBeforeWalking(ProcessingState& state, RunOutcome outcome) {
  state.Outcome = outcome;
  state.State = RunState::Closed;
  state.Stream.MarkEnded();
  state.Window.RequestClose();
}

// The new file must never be the mail file itself, also not through a link.
bool IsSameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  const fs::path ca = fs::weakly_canonical(a, ec);
  if (ec) return false;
  const fs::path cb = fs::weakly_canonical(b, ec);
  return !ec && ca == cb;
}

void ShowEndOfRunWindow(ProcessingState& state) {
  WindowPort& w = state.Window;
  for (Control c :
       {Control::TextbDate, Control::TextbSender, Control::TextbRecipient, Control::TextbSubject,
        Control::TextbFile, Control::TextbMailSize, Control::TextbFileSize})
    w.SetText(c, "");
  for (Control c : {Control::optb_Detach, Control::optb_Delete, Control::optb_Retain,
                    Control::cb_DoIt, Control::cb_Cancel, Control::groupb_WhatToDo,
                    Control::groupb_ToDoChoice, Control::pictb_1, Control::label_Included})
    w.SetVisible(c, false);
  ShowResizeControls(w, false);
  w.SetVisible(Control::label_Processed, true);
  w.SetVisible(Control::label_InProcess, false);
  w.SetVisible(Control::label_Wait, false);
}

}  // namespace

std::string PathWithoutExtension(const std::string& path) {
  const std::size_t nameStart = FileNameStart(path);
  const std::size_t dot = path.rfind('.');
  if (dot != std::string::npos && dot >= nameStart && dot + 1 < path.size()) {
    return path.substr(0, dot);
  }
  return path;
}

std::string NewFilePathFor(const std::string& mailFilePath) {
  return PathWithoutExtension(mailFilePath) + ".new";
}

std::string FolderOf(const std::string& path) {
  return path.substr(0, FileNameStart(path));
}

std::string FileNameOf(const std::string& path) {
  return path.substr(FileNameStart(path));
}

void StartProcessingRun(ProcessingState& state) {
  WindowPort& window = state.Window;
  state.State = RunState::Choosing;
  state.Outcome = RunOutcome::Running;

  const long offset = platform::LocalStandardOffsetSeconds();
  state.UtcOffsetHours = static_cast<std::int32_t>(offset / 3600);
  state.UtcOffsetMinutes = static_cast<std::int32_t>((offset % 3600) / 60);

  if (std::FILE* info = std::fopen("Info.txt", "rb")) {
    std::fclose(info);
  } else {
    window.SetVisible(Control::toolb, false);
  }

  const std::optional<std::string> remembered = state.Settings.ReadInitialFolder();
  FileDialogRequest open;
  open.title = "Open Mail File";
  // Where the open dialog starts when no folder is remembered.
  open.initialFolder = remembered ? *remembered : platform::DefaultDialogFolder("c:\\");
  const std::optional<std::string> chosen = window.AskOpenFile(open);
  if (!chosen || chosen->empty()) {
    StopBeforeWalking(state, RunOutcome::NoFileChosen);
    return;
  }
  const std::string& path = *chosen;
  if (!remembered) state.Settings.RememberFolderOf(path);
  if (state.Settings.WantsThunderbirdParts()) {
    state.Placeholders = PlaceholderStyle::Thunderbird;
    state.PlaceholderDate = AlteredDate(platform::LocalSecondsNow());
  }
  state.MailFilePath = path;

  window.SetTitle("Process mail attachments: " + path.substr(FileNameStart(path)));
  window.RepaintNow();

  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::is_regular_file(status)) {
    const std::string reason = ec                         ? ec.message()
                               : fs::is_directory(status) ? "It is a folder, not a file."
                                                          : "It is not a regular file.";
    ShowError(state, MessageKind::FileError, "Mail file error",
              "The mail file\n" + path + "\ncannot be processed.\n\n" + reason);
    StopBeforeWalking(state, RunOutcome::OpenFailed);
    return;
  }
  state.MailFileSize = static_cast<std::int64_t>(fs::file_size(path, ec));

  std::string reason;
  if (!state.Stream.OpenMailFile(path, reason)) {
    ShowError(state, MessageKind::FileError, "Mail file error",
              "The mail file\n" + path + "\ncannot be opened.\n\n" + reason);
    StopBeforeWalking(state, RunOutcome::OpenFailed);
    return;
  }

  state.NewFilePath = NewFilePathFor(path);
  if (IsSameFile(state.NewFilePath, path)) {
    ShowError(state, MessageKind::FileError, "New file error",
              "The new file\n" + state.NewFilePath + "\nwould be the mail file itself." +
                  "\n\nNothing was written. Rename the mail file and try again.");
    StopBeforeWalking(state, RunOutcome::RefusedSameFile);
    return;
  }
  if (state.DryRun) {
    state.Stream.CountNewFileOnly();
  } else if (!state.DiscardNewFile && !state.Stream.CreateNewFile(state.NewFilePath, reason)) {
    ShowError(state, MessageKind::FileError, "New file error",
              "The new file\n" + state.NewFilePath + "\ncannot be created.\n\n" + reason +
                  "\n\nNothing was written. The mail file is unchanged.");
    StopBeforeWalking(state, RunOutcome::OpenFailed);
    return;
  }
  state.MailsProcessed = 0;
  state.NestingDepth = 0;
  window.ArrangeForRun();

  state.State = RunState::Checking;
  state.Stream.ReadMailLine();
  // An mbox file begins with its first message's "From " line; a file of one message begins
  // with its header block.
  const bool walkable =
      state.OneMessageFile ? !state.Stream.Ended() : OpensMailFile(state.Stream.Line());
  if (walkable) {
    state.State = RunState::Walking;
    WalkMessage(state);
    return;
  }
  if (state.Stream.Ended() && state.Stream.EndReason() != StreamEnd::EndOfMail) {
    FinishRun(state);  // the mail file could not be read
    return;
  }
  ShowError(state, MessageKind::FormatError, "File format error",
            PathWithoutExtension(path) + "\n\n\ris not in Mbox format");
  StopBeforeWalking(state, RunOutcome::FormatError);
}

void FinishRun(ProcessingState& state) {
  const StreamEnd why = state.Stream.Ended() ? state.Stream.EndReason() : StreamEnd::EndOfMail;
  const bool walking = state.State != RunState::Checking;
  if (why == StreamEnd::EndOfMail && walking) WriteWhatIsHeld(state);

  std::string reason;
  const bool complete = state.Stream.FinishNewFile(reason) && why == StreamEnd::EndOfMail;
  if (!complete) {
    const bool writeFailed = why == StreamEnd::WriteError || why == StreamEnd::EndOfMail;
    const std::string what = writeFailed ? "Could not write the new file\n" + state.NewFilePath
                                         : "Could not read the mail file\n" + state.MailFilePath;
    ShowError(state, MessageKind::ProcessingStopped, "Processing stopped",
              what + "\n\n" + (reason.empty() ? state.Stream.FailureReason() : reason) +
                  kUnchangedAdvice);
    state.Outcome = RunOutcome::StreamFailed;
    state.State = RunState::Ended;
    state.Window.RequestClose();
    return;
  }
  // An empty mail file ends during the format check, which then tells the user.
  if (!walking) return;

  ShowEndOfRunWindow(state);
  state.Window.ShowMessage({"End of process", kEndOfProcessText, MessageIcon::None,
                            MessageButtons::Ok, MessageKind::EndOfProcess});
  state.Outcome = RunOutcome::Completed;
  state.State = RunState::Ended;
  state.Window.RequestClose();
}

}  // namespace vantrel
