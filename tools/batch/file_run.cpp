#include "file_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "batch_window.h"
#include "decision.h"
#include "dry_run_report.h"
#include "end_table.h"
#include "identical_files.h"
#include "inline_parts.h"
#include "message_filter.h"
#include "processing_run.h"
#include "processing_state.h"
#include "progress_meter.h"
#include "replace.h"
#include "settings_store.h"
#include "text_fields.h"
#include "thunderbird_placeholder.h"

namespace vantrel::batch {

namespace {

struct Tally {
  std::int64_t attachments = 0;
  std::int64_t kept = 0;
  std::int64_t deleted = 0;
  std::int64_t detached = 0;
  std::int64_t notDetached = 0;
};

// What one file's run prints: its messages start with the tool's name and, when several
// files run, the file's own.
class FileMessages {
 public:
  FileMessages(FileConsole& console, const std::string& label)
      : console_(console), prefix_("vantrel-batch: " + (label.empty() ? "" : label + ": ")) {}
  void Say(const std::string& text) { console_.Err(prefix_ + text + "\n"); }
  void Print(const std::string& text) { console_.Out(text); }
  void Progress(std::int64_t bytes) { console_.Progress(bytes); }

 private:
  FileConsole& console_;
  std::string prefix_;
};

std::string ListRow(const ProcessingState& state, const BatchWindow& window, const FileJob& job) {
  auto field = [&window](Control c) { return TsvField(window.Text(c)); };
  return (job.listFileColumn ? TsvField(job.mailPath) + '\t' : std::string()) +
         std::to_string(state.MailsProcessed) + '\t' + field(Control::TextbDate) + '\t' +
         field(Control::TextbSender) + '\t' + field(Control::TextbRecipient) + '\t' +
         field(Control::TextbSubject) + '\t' + field(Control::TextbFile) + '\t' +
         field(Control::TextbMailSize) + '\t' + field(Control::TextbFileSize) + '\t' +
         (state.IsBase64 ? "base64" : "text") + '\t' + (state.NestingDepth > 0 ? "1" : "0") + '\n';
}

// What to do at the stop numbered `stop` (from 0).
PlannedDecision Decide(const BatchOptions& options, const AttachmentFilter& filter,
                       const std::vector<PlannedDecision>& planned, std::size_t stop,
                       const ProcessingState& state) {
  PlannedDecision keep;
  if (!filter.Matches(state.SaveFileName, state.MailSizeKB)) return keep;
  if (options.keepInline && IsShownInsideMessage(state)) return keep;
  // A forwarded mail goes as a whole only when asked for by its extension; otherwise it is
  // walked, so that a filter by size takes the large file inside it, not the mail around it.
  const bool wholeMailAsked = !state.IsForwardedMail || filter.NamesExtensionOf(state.SaveFileName);
  switch (options.mode) {
    case BatchMode::Keep:
    case BatchMode::List:
      return keep;
    case BatchMode::Delete:
      return wholeMailAsked ? PlannedDecision{DecisionChoice::Delete, {}} : keep;
    case BatchMode::Detach:
      return wholeMailAsked ? PlannedDecision{DecisionChoice::Detach, {}} : keep;
    case BatchMode::Decisions:
      return stop < planned.size() ? planned[stop] : keep;
  }
  return keep;
}

class DecisionLoop {
 public:
  DecisionLoop(const FileJob& job, ProcessingState& state, BatchWindow& window,
               FileMessages& messages)
      : job_(job), state_(state), window_(window), messages_(messages), dryRun_(state.DryRun) {}

  // Applies `decision` to the attachment on display; false when the engine did not go on.
  bool Apply(const PlannedDecision& decision) {
    if (decision.choice == DecisionChoice::Detach) {
      if (TryDetach(decision)) {
        ++tally.detached;
        return true;
      }
      ++tally.notDetached;
    }
    if (decision.choice == DecisionChoice::Delete) {
      ++tally.deleted;
      return Carry(DecisionChoice::Delete);
    }
    ++tally.kept;
    return Carry(DecisionChoice::Keep);
  }

  Tally tally;

 private:
  // Carries out a choice that needs no file; the engine then goes on.
  bool Carry(DecisionChoice choice) {
    SetChoice(state_, choice);
    return DoItClicked(state_) == DecisionResult::CarriedOut;
  }

  bool TryDetach(const PlannedDecision& decision) {
    if (decision.path.empty()) {
      if (!EnsureDetachFolder()) return false;
      window_.SaveIntoFolder(job_.detachFolder);
    } else {
      window_.SaveToPath(decision.path);
    }
    SetChoice(state_, DecisionChoice::Detach);
    if (DoItClicked(state_) == DecisionResult::CarriedOut) return true;
    // The save was refused or failed; the engine keeps the attachment on display.
    Note(window_.OverwriteRefused() ? window_.LastSavePath() + " already exists"
                                    : "it could not be saved as " + window_.LastSavePath());
    return false;
  }

  bool EnsureDetachFolder() {
    if (folderState_ == FolderState::Unknown) {
      namespace fs = std::filesystem;
      std::error_code ec;
      bool ready = false;
      if (dryRun_) {
        // A dry run creates nothing: a missing folder is one the run would create.
        ready = !fs::exists(job_.detachFolder, ec) || fs::is_directory(job_.detachFolder, ec);
      } else {
        fs::create_directories(job_.detachFolder, ec);
        ready = !ec && fs::is_directory(job_.detachFolder, ec);
      }
      folderState_ = ready ? FolderState::Ready : FolderState::Failed;
      if (!ready) {
        messages_.Say("cannot create the folder " + job_.detachFolder + ": " +
                      (ec ? ec.message() : "a file of that name is in the way"));
      }
    }
    if (folderState_ == FolderState::Failed)
      Note("the folder " + job_.detachFolder + " cannot be used");
    return folderState_ == FolderState::Ready;
  }

  void Note(const std::string& why) {
    messages_.Say("attachment \"" + state_.AttachmentName + "\" of message " +
                  std::to_string(state_.MailsProcessed) + " not detached (" + why +
                  "); it is kept in the mail");
  }

  enum class FolderState { Unknown, Ready, Failed };

  const FileJob& job_;
  ProcessingState& state_;
  BatchWindow& window_;
  FileMessages& messages_;
  bool dryRun_;
  FolderState folderState_ = FolderState::Unknown;
};

void SaySummary(FileMessages& messages, const ProcessingState& state, const Tally& tally,
                bool listing) {
  messages.Say(std::to_string(state.MailsProcessed) + " messages, " +
               std::to_string(tally.attachments) + " attachments: " + std::to_string(tally.kept) +
               " kept, " + std::to_string(tally.deleted) + " deleted, " +
               std::to_string(tally.detached) + " detached");
  const auto mailBytes = static_cast<double>(state.MailFileSize);
  const std::string mail =
      "mail file " + HumanBytes(mailBytes) + " (" + std::to_string(state.MailFileSize) + " bytes)";
  if (state.SignedMessagesWithNamedParts > 0) {
    messages.Say(std::to_string(state.SignedMessagesWithNamedParts) +
                 " signed or encrypted messages hold named parts; they were passed through "
                 "untouched, as a removal would break the signature");
  }
  if (listing) {
    messages.Say(mail + "; nothing written");
    return;
  }
  const std::int64_t newBytes = state.Stream.NewFileBytes();
  messages.Say(mail + (state.DryRun ? ", the new file would be " : ", new file ") +
               HumanBytes(static_cast<double>(newBytes)) + " (" + std::to_string(newBytes) +
               " bytes)" + (state.DryRun ? "; nothing written" : ": " + state.NewFilePath));
  if (tally.notDetached > 0) {
    messages.Say(std::to_string(tally.notDetached) +
                 " attachments could not be detached and were kept");
  }
}

// A seam for the tests of --replace: the mail file is changed while it is being read, as
// a mail program would.
void ChangeMailFileForTest(const std::string& path, bool& changed) {
  if (changed || std::getenv("VANTREL_BATCH_TEST_CHANGE_MAIL_DURING_RUN") == nullptr) return;
  changed = true;
  std::ofstream(path, std::ios::binary | std::ios::app) << "\r\n";
}

void PutInPlace(const FileJob& job, const std::string& newFilePath, const FileSnapshot& original,
                FileMessages& messages, FileResult& result) {
  const ReplaceOutcome outcome =
      PutNewFileInPlace({job.mailPath, newFilePath, job.backupPath, original});
  if (!outcome.replaced) {
    messages.Say("not replaced: " + outcome.problem +
                 ". The mail file is unchanged; the new file " + newFilePath + " is beside it");
    result.status = FileStatus::NotReplaced;
    result.statusText = "not replaced";
    return;
  }
  result.replaced = true;
  result.statusText = "replaced";
  result.backupPath = outcome.backupPath;
  messages.Say("replaced by its new file; the original is " + outcome.backupPath +
               (outcome.indexBackupPath.empty()
                    ? ""
                    : ", its index " + outcome.indexBackupPath + " (Thunderbird rebuilds it)"));
  if (!outcome.problem.empty()) messages.Say("warning: " + outcome.problem);
}

// The engine's run over the mail file; the engine's state, with its open files, is gone
// when this returns, so that the files can be renamed also where open files cannot.
FileResult ProcessMailFile(const BatchOptions& options, const std::vector<PlannedDecision>& planned,
                           const FileJob& job, FileMessages& messages, std::string& newFilePath) {
  FileResult result;
  const bool listing = options.mode == BatchMode::List;

  BatchWindow window(job.mailPath);
  NoSettings settings;
  ProcessingState state(window, settings);
  state.DiscardNewFile = listing;
  state.DryRun = options.dryRun;
  if (options.dryRun) window.ReserveNamesGivenOut();
  state.NotesContentIds = options.keepInline;
  if (options.thunderbirdParts) {
    state.Placeholders = PlaceholderStyle::Thunderbird;
    state.PlaceholderDate = AlteredDate(LocalSecondsNow());
  }
  state.ShowsPreviews = false;
  bool changedForTest = false;
  auto progress = [&] {
    messages.Progress(state.Stream.MailFilePosition());
    if (options.replace) ChangeMailFileForTest(job.mailPath, changedForTest);
  };
  window.OnRepaint(progress);
  window.OnMessage([&](const std::string& text) { messages.Say(text); });

  IdenticalFiles identical;
  if (options.saveOnce) {
    state.FileHoldingSavedBytes = [&](const std::string& saved) {
      return window.LastWantedPath().empty() ? saved
                                             : identical.Holder(saved, window.LastWantedPath());
    };
  }
  const AttachmentFilter filter(options);
  const MessageFilter messageFilter(options);
  DecisionLoop loop(job, state, window, messages);
  bool headerPrinted = job.listHeader.empty();

  StartProcessingRun(state);
  newFilePath = state.NewFilePath;
  for (std::size_t stop = 0; state.State == RunState::Waiting; ++stop) {
    ++loop.tally.attachments;
    const bool selected =
        messageFilter.Selects({window.Text(Control::TextbDate), window.Text(Control::TextbSender),
                               window.Text(Control::TextbRecipient)});
    const bool shownInside = options.keepInline && IsShownInsideMessage(state);
    if (listing && selected && !shownInside &&
        filter.Matches(state.SaveFileName, state.MailSizeKB)) {
      if (!headerPrinted) messages.Print(job.listHeader);
      headerPrinted = true;
      messages.Print(ListRow(state, window, job));
    }
    const std::int64_t removedBefore = loop.tally.deleted + loop.tally.detached;
    RemovedAttachment removing;
    if (options.dryRun) {
      removing = {state.BodyEnd - state.BodyStart,
                  job.mailPath,
                  state.MailsProcessed,
                  window.Text(Control::TextbDate),
                  window.Text(Control::TextbSender),
                  state.AttachmentName};
    }
    if (!loop.Apply(selected ? Decide(options, filter, planned, stop, state) : PlannedDecision{})) {
      messages.Say("processing stopped at attachment " + std::to_string(stop + 1) +
                   "; the new file " + state.NewFilePath +
                   " is incomplete. The mail file is unchanged.");
      result.statusText = "stopped";
      return result;
    }
    if (options.dryRun && loop.tally.deleted + loop.tally.detached > removedBefore)
      KeepIfLargest(result.largest, std::move(removing));
    progress();
  }

  result.messages = state.MailsProcessed;
  result.bytesBefore = state.MailFileSize;
  result.signedWithNamedParts = state.SignedMessagesWithNamedParts;
  result.identicalFiles = identical.Count();
  result.identicalBytes = identical.Bytes();
  if (state.Outcome != RunOutcome::Completed) {
    // The engine has said why (through ShowMessage) for every outcome it knows.
    if (state.Outcome == RunOutcome::Running || state.Outcome == RunOutcome::Cancelled)
      messages.Say("processing of " + job.mailPath + " stopped before its end");
    result.statusText = state.Outcome == RunOutcome::FormatError ? "not a mail file" : "failed";
    return result;
  }
  if (listing && !headerPrinted) messages.Print(job.listHeader);
  result.removed = loop.tally.deleted + loop.tally.detached;
  if (!listing) result.bytesAfter = state.Stream.NewFileBytes();
  if (!options.quiet) {
    SaySummary(messages, state, loop.tally, listing);
    if (identical.Count() > 0) messages.Say(IdenticalFilesNote(result));
  }
  const auto stops = static_cast<std::size_t>(loop.tally.attachments);
  if (planned.size() > stops) {
    messages.Say(std::to_string(planned.size() - stops) + " decisions of " + options.decisionsFile +
                 " were not used: the mail file has " + std::to_string(stops) + " attachments");
  }
  result.status = loop.tally.notDetached > 0 ? FileStatus::SomeKept : FileStatus::Done;
  result.statusText = loop.tally.notDetached > 0 ? "done, some kept" : "done";
  return result;
}

}  // namespace

FileResult RunMailFile(const BatchOptions& options, const std::vector<PlannedDecision>& planned,
                       const FileJob& job, FileConsole& console) {
  FileMessages messages(console, job.label);
  if (!job.refusal.empty()) {
    messages.Say(job.refusal);
    FileResult refused;
    refused.statusText = "not processed";
    return refused;
  }
  const FileSnapshot original = SnapshotOf(job.mailPath);
  std::string newFilePath;
  FileResult result = ProcessMailFile(options, planned, job, messages, newFilePath);
  if (!options.replace || options.dryRun || result.status == FileStatus::NotProcessed)
    return result;
  if (result.status == FileStatus::SomeKept) {
    messages.Say("not replaced: some attachments could not be detached. The new file " +
                 newFilePath + " is beside the mail file");
    result.status = FileStatus::NotReplaced;
    result.statusText = "not replaced";
    return result;
  }
  PutInPlace(job, newFilePath, original, messages, result);
  return result;
}

}  // namespace vantrel::batch
