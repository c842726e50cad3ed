#include "decision.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base64_body.h"
#include "body_lines.h"
#include "platform.h"
#include "processing_run.h"
#include "quoted_printable.h"
#include "save_name.h"
#include "thunderbird_placeholder.h"
#include "tracer.h"
#include "walker.h"

namespace vantrel {

namespace {

void Tell(ProcessingState& state, MessageKind kind, const std::string& caption,
          const std::string& text, MessageIcon icon) {
  state.Window.ShowMessage({caption, text, icon, MessageButtons::Ok, kind});
}

void TellSaveCancelled(ProcessingState& state) {
  Tell(state, MessageKind::SaveCancelled, "Save", "Save Cancelled. Renew selection",
       MessageIcon::Information);
}

// Every body on display was measured, so its lines are not looked at again: Keep copies
// them in one piece, and Delete and Detach go past them to the line that ended the body.
BodyLine CopyAttachmentBody(ProcessingState& state) {
  LineStream& stream = state.Stream;
  stream.MoveMailFilePosition(state.BodyStart - stream.MailFilePosition());
  stream.CopyThrough(state.BodyEnd);
  return CopyBodyLines(state);
}

BodyLine PassAttachmentBody(ProcessingState& state) {
  LineStream& stream = state.Stream;
  stream.MoveMailFilePosition(state.BodyEnd - stream.MailFilePosition());
  return SkipBodyLines(state);
}

// A body neither base64 nor quoted-printable, as a mail reader gives it: its lines as they
// stand, each with its own line end. The line end before a delimiter belongs to the
// delimiter, and the empty line before a message separator (or the end of the mail file) to
// the mbox file. The measured body goes to the file in the runs the read buffer holds; its
// last three bytes tell what of its end to leave out. The mail file is left at the line after
// the body.
bool WriteBodyAsItStands(ProcessingState& state, std::FILE* file, int& error) {
  LineStream& stream = state.Stream;
  const std::int64_t start = state.BodyStart;
  const std::int64_t tailFrom = std::max(start, state.BodyEnd - 3);
  for (std::string_view run; !(run = stream.ReadRunThrough(tailFrom)).empty();) {
    if (!platform::WriteAll(file, run.data(), run.size(), error)) return false;
  }
  char tail[3];
  std::size_t size = 0;
  for (std::string_view run; !(run = stream.ReadRunThrough(state.BodyEnd)).empty();) {
    const std::size_t count = std::min(run.size(), sizeof tail - size);
    std::memcpy(tail + size, run.data(), count);
    size += count;
  }
  const auto lineEnd =
      static_cast<std::size_t>(LineStream::LineEndLengthOf(std::string_view(tail, size)));
  // Nothing before the line end: it stands at the body's start or right after an LF.
  const bool emptyLastLine =
      lineEnd > 0 && (size == lineEnd ? tailFrom == start : tail[size - lineEnd - 1] == '\n');
  const bool dropLineEnd = state.BodyEndsAtDelimiter || emptyLastLine;
  return platform::WriteAll(file, tail, size - (dropLineEnd ? lineEnd : 0), error);
}

// A quoted-printable body decoded as a mail reader does; hard line breaks keep the line end
// they have in the mail file, except where it belongs to the delimiter or the mbox file (as
// in WriteBodyAsItStands). The mail file is left at the line after the body.
bool WriteQuotedPrintableBody(ProcessingState& state, std::FILE* file, int& error) {
  LineStream& stream = state.Stream;
  std::string bytes;
  for (std::int64_t line = 1; ReadBodyLineAgainLater(state); ++line) {
    const bool last = line == state.BodyLines;
    if (last && !state.BodyEndsAtDelimiter && stream.IsEmptyLine()) continue;
    bytes.clear();
    const bool lineEnd = DecodeQuotedPrintableLine(stream.LineText(), bytes);
    if (lineEnd && !(last && state.BodyEndsAtDelimiter)) {
      bytes.append(stream.Line().substr(stream.LineText().size()));
    }
    if (!platform::WriteAll(file, bytes.data(), bytes.size(), error)) return false;
  }
  return true;
}

// Writes the attachment to `path` byte for byte; a file that could not be written fully
// is removed again, and the mail file stands where it stood. On failure `reason` tells why.
bool WriteDetachedFile(ProcessingState& state, const std::string& path, std::string& reason) {
  const std::int64_t bodyAt = state.Stream.MailFilePosition();
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    reason = platform::ErrnoText(errno);
    return false;
  }
  int error = 0;
  bool written = true;
  // Decoded base64 and a body as it stands come in large pieces, which a stdio buffer would
  // only split; quoted-printable comes a line at a time and is gathered in a buffer larger
  // than stdio's own, which lives until the file is closed.
  std::vector<char> lineBuffer;
  if (state.IsQuotedPrintable) {
    lineBuffer.resize(std::size_t{256} << 10);
    std::setvbuf(file, lineBuffer.data(), _IOFBF, lineBuffer.size());
    written = WriteQuotedPrintableBody(state, file, error);
  } else {
    std::setvbuf(file, nullptr, _IONBF, 0);
    written = state.IsBase64 ? WriteBase64Body(state, file, error)
                             : WriteBodyAsItStands(state, file, error);
  }
  // Saved means on the disk, with its name.
  if (written) {
    int syncError = 0;
    if (!platform::SyncFileToDisk(file, syncError) || !platform::SyncFolderOf(path, syncError)) {
      written = false;
      error = syncError;
    }
  }
  errno = 0;
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    reason = platform::ErrnoText(error);
    // Only a plain file is ours to remove: a device or pipe the user picked is left alone.
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) std::remove(path.c_str());
    state.Stream.MoveMailFilePosition(bodyAt - state.Stream.MailFilePosition());
  }
  return written;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

DecisionResult Detach(ProcessingState& state) {
  WindowPort& window = state.Window;
  if (state.DetachUnavailable) {
    Tell(state, MessageKind::DetachUnavailable, "Save",
         "The attachment \"" + state.AttachmentName +
             "\" could not be decoded into memory, so it cannot be saved.\n\n"
             "Choose Keep or Delete.",
         MessageIcon::Information);
    return DecisionResult::StillWaiting;
  }
  FileDialogRequest request;
  request.title = "Save File";
  request.initialFolder = state.SaveFolder;
  request.proposedName = ProposedSaveName(state.SaveFileName);
  request.filterPattern = state.AttachmentExtension;
  const std::optional<std::string> chosen = window.AskSaveFile(request);
  if (!chosen || chosen->empty()) {
    TellSaveCancelled(state);
    return DecisionResult::StillWaiting;
  }
  const std::string& path = *chosen;
  state.SaveFolder = FolderOf(path);
  if (FileExists(path)) {
    const MessageAnswer answer = window.ShowMessage(
        {"File Overwrite", "File " + path + " already exists\n\nOverwrite?",
         MessageIcon::Information, MessageButtons::YesNo, MessageKind::OverwriteQuestion});
    if (answer != MessageAnswer::Yes) {
      TellSaveCancelled(state);
      return DecisionResult::StillWaiting;
    }
  }
  std::string reason;
  if (!state.DryRun && !WriteDetachedFile(state, path, reason)) {
    Tell(state, MessageKind::SaveFailed, "Save",
         "Could not save the attachment to\n" + path + "\n\n" + reason +
             "\n\nThe attachment stays in the mail.",
         MessageIcon::Error);
    return DecisionResult::StillWaiting;
  }
  const std::string holder =
      state.FileHoldingSavedBytes && !state.DryRun ? state.FileHoldingSavedBytes(path) : path;
  // The listing names the file only where its name is not the one the attachment offers.
  const std::string holderName = FileNameOf(holder);
  const bool ownName = holder == path || holderName == ProposedSaveName(state.SaveFileName);
  if (UsesThunderbirdPart(state)) {
    WriteThunderbirdDetachedPart(state, holder);
    return DecisionResult::CarriedOut;
  }
  DropAttachmentPart(state);
  AppendTracerLine(state, "saved in: ", FolderOf(holder), ownName ? std::string() : holderName);
  return DecisionResult::CarriedOut;
}

}  // namespace

void SetChoice(ProcessingState& state, DecisionChoice choice) {
  state.Choice = choice;
}

DecisionResult DoItClicked(ProcessingState& state) {
  if (state.State != RunState::Waiting) return DecisionResult::NotWaiting;
  BodyLine endedBy = BodyLine::End;
  switch (state.Choice) {
    case DecisionChoice::Detach:
      if (Detach(state) == DecisionResult::StillWaiting) return DecisionResult::StillWaiting;
      state.State = RunState::Walking;
      endedBy = PassAttachmentBody(state);
      break;
    case DecisionChoice::Delete:
      if (UsesThunderbirdPart(state)) {
        WriteThunderbirdDeletedPart(state);
      } else {
        DropAttachmentPart(state);
        AppendTracerLine(state, "deleted", "");
      }
      state.State = RunState::Walking;
      endedBy = PassAttachmentBody(state);
      break;
    case DecisionChoice::Keep:
      state.State = RunState::Walking;
      if (state.IsForwardedMail && !state.IsBase64) {
        state.Stream.MoveMailFilePosition(state.BodyStart - state.Stream.MailFilePosition());
        state.Stream.StopKeeping();
        WalkIntoForwardedMail(state);
        return DecisionResult::CarriedOut;
      }
      WritePartHeader(state);
      endedBy = CopyAttachmentBody(state);
      break;
  }
  state.Stream.StopKeeping();
  ResumeWalk(state, endedBy);
  return DecisionResult::CarriedOut;
}

void CancelClicked(ProcessingState& state) {
  if (state.State != RunState::Waiting) return;
  const MessageAnswer answer = state.Window.ShowMessage(
      {"Cancel program", "Output file will be truncated.\n\nCancel anyway?",
       MessageIcon::Information, MessageButtons::YesNo, MessageKind::CancelQuestion});
  if (answer != MessageAnswer::Yes) return;
  state.Outcome = RunOutcome::Cancelled;
  state.State = RunState::Closed;
  state.Step = WalkStep::Finished;
  state.Stream.MarkEnded();
  // The new file keeps what was written so far, on disk now rather than when the window goes.
  std::string reason;
  if (!state.Stream.FinishNewFile(reason)) {
    Tell(state, MessageKind::CancelWriteFailed, "Cancel program",
         "Could not write the new file\n" + state.NewFilePath + "\n\n" + reason,
         MessageIcon::Error);
  }
  state.Window.RequestClose();
}

}  // namespace vantrel
