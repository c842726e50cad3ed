#include "decision.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "attachment_part.h"
#include "base64_body.h"
#include "body_lines.h"
#include "platform.h"
#include "processing_run.h"
#include "quoted_printable.h"
#include "removed_listing.h"
#include "thunderbird_placeholder.h"
#include "tnef_part.h"
#include "walker.h"

namespace vantrel {

namespace {

// A body neither base64 nor quoted-printable, as a mail reader gives it: its lines as they
// stand, each with its own line end. The line end before a delimiter belongs to the
// delimiter, and the empty line before a message separator (or the end of the mail file) to
// the mbox file. The measured body goes to the file in the runs the read buffer holds; its
// last three bytes tell what of its end to leave out. The mail file is left at the line after
// the body.
bool WriteBodyAsItStands(ProcessingState& state, std::FILE* file, int& error) {
  LineStream& stream = state.Stream;
  const std::int64_t start = state.Attachment.BodyStart;
  const std::int64_t tailFrom = std::max(start, state.Attachment.BodyEnd - 3);
  for (std::string_view run; !(run = stream.ReadRunThrough(tailFrom)).empty();) {
    if (!platform::WriteAll(file, run.data(), run.size(), error)) return false;
  }
  char tail[3];
  std::size_t size = 0;
  for (std::string_view run; !(run = stream.ReadRunThrough(state.Attachment.BodyEnd)).empty();) {
    const std::size_t count = std::min(run.size(), sizeof tail - size);
    std::memcpy(tail + size, run.data(), count);
    size += count;
  }
  const auto lineEnd =
      static_cast<std::size_t>(LineStream::LineEndLengthOf(std::string_view(tail, size)));
  // Nothing before the line end: it stands at the body's start or right after an LF.
  const bool emptyLastLine =
      lineEnd > 0 && (size == lineEnd ? tailFrom == start : tail[size - lineEnd - 1] == '\n');
  const bool dropLineEnd = state.Attachment.BodyEndsAtDelimiter || emptyLastLine;
  return platform::WriteAll(file, tail, size - (dropLineEnd ? lineEnd : 0), error);
}

// A quoted-printable body decoded as a mail reader does; hard line breaks keep the line end
// they have in the mail file, except where it belongs to the delimiter or the mbox file (as
// in WriteBodyAsItStands). The mail file is left at the line after the body.
bool WriteQuotedPrintableBody(ProcessingState& state, std::FILE* file, int& error) {
  LineStream& stream = state.Stream;
  std::string bytes;
  // A long line comes in pieces, and is decoded as the one line it is.
  QuotedPrintableLine encoded;
  for (std::int64_t line = 1; ReadBodyLineAgainLater(state); ++line) {
    const bool last = line == state.Attachment.BodyLines;
    if (last && !state.Attachment.BodyEndsAtDelimiter && stream.IsEmptyLine()) continue;
    bytes.clear();
    encoded.Take(stream.LineText(), bytes);
    const bool lineEnds = stream.LineEndLength() > 0 || last;
    if (lineEnds && encoded.End(bytes) && !(last && state.Attachment.BodyEndsAtDelimiter)) {
      bytes.append(stream.Line().substr(stream.LineText().size()));
    }
    if (!platform::WriteAll(file, bytes.data(), bytes.size(), error)) return false;
  }
  return true;
}

// Writes the attachment to `path` byte for byte; a file that could not be written fully
// is removed again, and the mail file stands where it stood. On failure `reason` tells why.
// `exclusive`: the file is made anew or not at all, so that a file or link of that name made
// since the caller looked (by a walk beside this one, say) is neither overwritten nor
// followed; `taken` then tells that this was why.
bool WriteDetachedFile(ProcessingState& state, const std::string& path, bool exclusive, bool& taken,
                       std::string& reason) {
  const std::int64_t bodyAt = state.Stream.MailFilePosition();
  int openError = 0;
  // Others may read it no more than they may read the mail file: private mail gives private
  // files. Its owner may always read and write it, also when the mail file is read-only.
  const unsigned permissions = 0600 | (state.MailFilePermissions & 0066);
  std::FILE* file = platform::OpenForWriting(path, exclusive, permissions, openError);
  if (!file) {
    taken = exclusive && openError == EEXIST;
    reason = platform::ErrnoText(openError);
    return false;
  }
  int error = 0;
  bool written = true;
  // Decoded base64 and a body as it stands come in large pieces, which a stdio buffer would
  // only split; quoted-printable comes a line at a time and is gathered in a buffer larger
  // than stdio's own, which lives until the file is closed.
  std::vector<char> lineBuffer;
  if (state.Attachment.IsQuotedPrintable) {
    lineBuffer.resize(std::size_t{256} << 10);
    std::setvbuf(file, lineBuffer.data(), _IOFBF, lineBuffer.size());
    written = WriteQuotedPrintableBody(state, file, error);
  } else {
    std::setvbuf(file, nullptr, _IONBF, 0);
    written = state.Attachment.IsBase64 ? WriteBase64Body(state, file, error)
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

// Goes on after the choice was carried out on the attachment: to the next stop or the end.
void WalkOn(ProcessingState& state, BodyLine endedBy) {
  state.Stream.StopKeeping();
  ResumeWalk(state, endedBy);
}

// After a decision on a file of a winmail.dat: the next file, or once each is decided, the
// winmail.dat's body passed (it was written anew) or copied as it stands.
DecisionResult GoOnInTnefPart(ProcessingState& state) {
  if (OfferNextTnefFile(state)) return DecisionResult::CarriedOut;
  BodyLine endedBy = BodyLine::End;
  if (CloseTnefPart(state)) {
    state.PartHeaderBuffer.clear();
    state.PartDelimiterLength = 0;
    endedBy = PassAttachmentBody(state);
  } else {
    WritePartHeader(state);
    endedBy = CopyAttachmentBody(state);
  }
  WalkOn(state, endedBy);
  return DecisionResult::CarriedOut;
}

}  // namespace

DecisionResult CarryOut(ProcessingState& state, DecisionChoice choice) {
  if (state.State != RunState::Waiting) return DecisionResult::NotWaiting;
  if (choice == DecisionChoice::Detach) return DecisionResult::StillWaiting;
  state.State = RunState::Walking;
  state.Listener.AttachmentDecided({choice, {}});
  BodyLine endedBy = BodyLine::End;
  const bool inTnef = state.Tnef.Open;
  if (choice == DecisionChoice::Delete) {
    if (inTnef) StartTnefRewrite(state);
    if (UsesThunderbirdPart(state)) {
      WriteThunderbirdDeletedPart(state);
    } else {
      DropAttachmentPart(state);
      AppendListingLine(state, "deleted", "");
    }
    if (inTnef) return GoOnInTnefPart(state);
    endedBy = PassAttachmentBody(state);
  } else if (inTnef) {
    KeepTnefFile(state);
    return GoOnInTnefPart(state);
  } else if (state.Attachment.HoldsFiles) {
    // A winmail.dat kept offers the files it holds.
    OpenTnefPart(state);
    return DecisionResult::CarriedOut;
  } else if (state.Attachment.IsForwardedMail && !state.Attachment.IsBase64 &&
             !state.Attachment.IsQuotedPrintable) {
    // A forwarded mail kept is walked: what it holds is offered too.
    state.Stream.MoveMailFilePosition(state.Attachment.BodyStart - state.Stream.MailFilePosition());
    state.Stream.StopKeeping();
    WalkIntoForwardedMail(state);
    return DecisionResult::CarriedOut;
  } else {
    WritePartHeader(state);
    endedBy = CopyAttachmentBody(state);
  }
  WalkOn(state, endedBy);
  return DecisionResult::CarriedOut;
}

DetachOutcome DetachTo(ProcessingState& state, const std::string& path, Overwrite overwrite) {
  const auto refused = [](DetachRefusal refusal, std::string reason = {}) {
    return DetachOutcome{DecisionResult::StillWaiting, refusal, std::move(reason)};
  };
  if (state.State != RunState::Waiting) {
    return {DecisionResult::NotWaiting, DetachRefusal::None, {}};
  }
  if (state.Attachment.DetachUnavailable) return refused(DetachRefusal::Unavailable);
  if (path.empty()) return refused(DetachRefusal::NoPath);
  if (overwrite != Overwrite::Yes && FileExists(path)) {
    return refused(DetachRefusal::Exists, platform::ErrnoText(EEXIST));
  }
  std::string reason;
  const RunOptions& options = state.Options;
  bool taken = false;
  if (!options.DryRun &&
      !WriteDetachedFile(state, path, overwrite != Overwrite::Yes, taken, reason)) {
    return refused(taken ? DetachRefusal::Exists : DetachRefusal::WriteFailed, std::move(reason));
  }
  const std::string holder =
      options.FileHoldingSavedBytes && !options.DryRun ? options.FileHoldingSavedBytes(path) : path;
  const bool inTnef = state.Tnef.Open;
  if (inTnef) StartTnefRewrite(state);
  if (UsesThunderbirdPart(state)) {
    WriteThunderbirdDetachedPart(state, holder);
  } else {
    // The listing names the file wherever it is not the attachment's name: one chosen in the
    // dialog, a numbered free name, a cut or cleaned one, an untitled part's, or the name of
    // an identical file saved before.
    const std::string holderName = FileNameOf(holder);
    DropAttachmentPart(state);
    AppendListingLine(state, "saved in: ", FolderOf(holder),
                      holderName == state.Attachment.Name ? std::string() : holderName);
  }
  state.State = RunState::Walking;
  state.Listener.AttachmentDecided({DecisionChoice::Detach, path});
  if (inTnef) return {GoOnInTnefPart(state), DetachRefusal::None, {}};
  WalkOn(state, PassAttachmentBody(state));
  return {DecisionResult::CarriedOut, DetachRefusal::None, {}};
}

void CancelRun(ProcessingState& state) {
  if (state.State != RunState::Waiting) return;
  state.Outcome = RunOutcome::Cancelled;
  state.State = RunState::Closed;
  state.Step = WalkStep::Finished;
  state.Stream.MarkEnded();
  // The new file keeps what was written so far, on disk now rather than when the front end
  // closes.
  std::string reason;
  if (!state.Stream.FinishNewFile(reason)) {
    state.Listener.Noticed({NoticeKind::CancelWriteFailed, "Cancel program",
                            "Could not write the new file\n" + state.NewFilePath + "\n\n" + reason,
                            reason});
  }
  ReportRunEnd(state);
}

}  // namespace vantrel
