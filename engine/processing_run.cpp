#include "processing_run.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "display_texts.h"
#include "mbox_separator.h"
#include "platform.h"
#include "removed_listing.h"
#include "walker.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUnchangedAdvice =
    "\n\nThe new file is incomplete. The mail file is unchanged:"
    " keep it and do not replace it by the new file.";

// Index just after the last separator: 0 when there is none, the path's length when it ends in
// one. FolderOf and FileNameOf cut at this same index, so their results joined give the path
// again.
std::size_t FileNameStart(const std::string& path) {
  std::size_t start = path.size();
  while (start > 0 && !platform::IsPathSeparator(path[start - 1])) --start;
  return start;
}

void Tell(ProcessingState& state, NoticeKind kind, const std::string& caption,
          const std::string& text, const std::string& reason = "") {
  state.Listener.Noticed({kind, caption, text, reason});
}

// The outcome is set first because ReportRunEnd reads it from the state. Nothing held by the walk
// needs writing here, as no message has been walked yet.
void StopBeforeWalking(ProcessingState& state, RunOutcome outcome) {
  state.Outcome = outcome;
  state.State = RunState::Closed;
  state.Stream.MarkEnded();
  ReportRunEnd(state);
}

// The new file must never be the mail file itself, also not through a link.
bool IsSameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // A name that holds no file is no other file (and its path need not be resolved, which
  // costs a look-up per folder on the way; a run per message of a folder pays it often).
  if (!fs::exists(a, ec) && !ec) return false;
  // Asks the file system, so two spellings or a link that lead to one file are found. When that
  // gives no match or fails, the resolved paths are compared as text.
  if (fs::equivalent(a, b, ec)) return true;
  const fs::path ca = fs::weakly_canonical(a, ec);
  if (ec) return false;
  const fs::path cb = fs::weakly_canonical(b, ec);
  return !ec && ca == cb;
}

// Opens the mail, a file or bytes in memory, and tells why when it cannot.
bool OpenMail(ProcessingState& state, const std::string& path) {
  if (state.Options.MailBytes) {
    state.MailFileSize = static_cast<std::int64_t>(state.Options.MailBytes->size());
    state.MailFilePermissions = 0600;
    state.Stream.OpenMailBytes(*state.Options.MailBytes);
    return true;
  }
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::is_regular_file(status)) {
    const std::string reason = ec                         ? ec.message()
                               : fs::is_directory(status) ? "It is a folder, not a file."
                                                          : "It is not a regular file.";
    Tell(state, NoticeKind::FileError, "Mail file error",
         "The mail file\n" + path + "\ncannot be processed.\n\n" + reason, reason);
    return false;
  }
  state.MailFileSize = static_cast<std::int64_t>(fs::file_size(path, ec));
  state.MailFilePermissions = static_cast<unsigned>(status.permissions() & fs::perms::all);
  std::string reason;
  if (!state.Stream.OpenMailFile(path, reason, state.Options.MailFileNoFollow,
                                 state.Options.MailFileIdentity)) {
    Tell(state, NoticeKind::FileError, "Mail file error",
         "The mail file\n" + path + "\ncannot be opened.\n\n" + reason, reason);
    return false;
  }
  return true;
}

}  // namespace

std::string PathWithoutExtension(const std::string& path) {
  const std::size_t nameStart = FileNameStart(path);
  const std::size_t dot = path.rfind('.');
  // A dot counts only inside the file name and with something after it: in "a.b/inbox" the name
  // starts at 4 and the dot is at 1, so the path stays whole, as does "inbox.".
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

void ReportRunEnd(ProcessingState& state) {
  state.Listener.RunEnded(
      {state.Outcome, state.MailsProcessed, state.SignedMessagesWithNamedParts});
}

void StartProcessingRun(ProcessingState& state, const std::optional<std::string>& chosen) {
  state.State = RunState::Choosing;
  state.Outcome = RunOutcome::Running;

  const UtcOffset offset = LocalStandardUtcOffset();
  state.UtcOffsetHours = offset.hours;
  state.UtcOffsetMinutes = offset.minutes;

  if (!chosen || chosen->empty()) {
    StopBeforeWalking(state, RunOutcome::NoFileChosen);
    return;
  }
  const std::string& path = *chosen;
  state.MailFilePath = path;

  if (!OpenMail(state, path)) {
    StopBeforeWalking(state, RunOutcome::OpenFailed);
    return;
  }
  state.NewFilePath = state.Options.NewFilePathWanted.empty() ? NewFilePathFor(path)
                                                              : state.Options.NewFilePathWanted;
  if (!state.Options.MailBytes && !state.Options.NewBytes && IsSameFile(state.NewFilePath, path)) {
    Tell(state, NoticeKind::FileError, "New file error",
         "The new file\n" + state.NewFilePath + "\nwould be the mail file itself." +
             "\n\nNothing was written. Rename the mail file and try again.");
    StopBeforeWalking(state, RunOutcome::RefusedSameFile);
    return;
  }
  // The format is checked before the new file is made: a file that is no mail file leaves
  // nothing behind.
  state.State = RunState::Checking;
  state.Stream.ReadMailLine();
  // An mbox file begins with its first message's "From " line; a file of one message begins
  // with its header block.
  const bool walkable =
      state.Options.OneMessageFile ? !state.Stream.Ended() : OpensMailFile(state.Stream.Line());
  if (!walkable) {
    if (state.Stream.Ended() && state.Stream.EndReason() != StreamEnd::EndOfMail) {
      FinishRun(state);  // the mail file could not be read
      return;
    }
    Tell(state, NoticeKind::FormatError, "File format error", path + "\n\n\ris not in Mbox format");
    StopBeforeWalking(state, RunOutcome::FormatError);
    return;
  }
  std::string reason;
  if (state.Options.DryRun) {
    state.Stream.CountNewFileOnly();
  } else if (state.Options.NewBytes != nullptr && !state.Options.DiscardNewFile) {
    state.Stream.CreateNewBytes(*state.Options.NewBytes);
  } else if (!state.Options.DiscardNewFile &&
             !state.Stream.CreateNewFile(
                 state.NewFilePath, reason, path,
                 state.Options.NewFileExclusive || state.Options.NewFileMustBeNew)) {
    Tell(state, NoticeKind::FileError, "New file error",
         "The new file\n" + state.NewFilePath + "\ncannot be created.\n\n" + reason +
             "\n\nNothing was written. The mail file is unchanged.",
         reason);
    StopBeforeWalking(state, RunOutcome::OpenFailed);
    return;
  }
  state.Stream.SyncToDiskAtFinish(state.Options.SyncNewFileToDisk);
  state.MailsProcessed = 0;
  state.Frame.ForwardDepth = 0;
  state.Listener.FilesOpened();
  state.State = RunState::Walking;
  WalkMessage(state);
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
    const std::string cause = reason.empty() ? state.Stream.FailureReason() : reason;
    // A mail file that fails at its first line has no new file yet.
    const std::string advice =
        walking ? kUnchangedAdvice : "\n\nNothing was written. The mail file is unchanged.";
    Tell(state, NoticeKind::ProcessingStopped, "Processing stopped", what + "\n\n" + cause + advice,
         what + ": " + cause);
    state.Outcome = RunOutcome::StreamFailed;
    state.State = RunState::Ended;
    ReportRunEnd(state);
    return;
  }
  // An empty mail file ends during the format check, which then tells the user.
  if (!walking) return;

  state.Outcome = RunOutcome::Completed;
  state.State = RunState::Ended;
  ReportRunEnd(state);
}

}  // namespace vantrel
