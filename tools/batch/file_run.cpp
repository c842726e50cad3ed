/*
 * Runs one mail file from opening to replacement. RunMailFile hands a store that is not walked
 * whole to RunMailStore; for the rest it takes a snapshot, has WalkMailFile write the new file
 * and, with --replace, puts that in the original's place. The walk is a dialogue with the engine:
 * it halts at an attachment, Decide picks a choice, DecisionLoop carries it out, and the engine
 * goes on to the next stop or the end. What is on display is read from the listener and changes
 * with that step, so what is needed later is copied first.
 */
#include "file_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "child_tnef_reader.h"
#include "decision.h"
#include "decision_policy.h"
#include "dry_run_report.h"
#include "end_table.h"
#include "folder_walk.h"
#include "free_path.h"
#include "identical_files.h"
#include "inline_parts.h"
#include "list_row.h"
#include "local_clock.h"
#include "message_filter.h"
#include "processing_run.h"
#include "processing_state.h"
#include "progress_meter.h"
#include "put_file_in_place.h"
#include "restore_detached.h"
#include "run_listener.h"
#include "safe_subfolders.h"
#include "save_name.h"
#include "sha256.h"
#include "store_registry.h"
#include "store_run.h"
#include "text_fields.h"
#include "thunderbird_placeholder.h"
#include "tnef_part.h"

namespace vantrel::batch {

namespace {

// What one file's run prints: its messages start with the tool's name and, when several
// files run, the file's own.
class FileMessages {
 public:
  FileMessages(WalkOutput& console, const std::string& label)
      : console_(console), prefix_("vantrel-batch: " + (label.empty() ? "" : label + ": ")) {}
  void Say(const std::string& text) { console_.Err(prefix_ + text + "\n"); }
  void Print(const std::string& text) { console_.Out(text); }
  void Progress(std::int64_t bytes) { console_.Progress(bytes); }

 private:
  WalkOutput& console_;
  std::string prefix_;
};

// The attachment's message as the user counts them: through a folder store's messages, or
// the number a server gave it.
std::int64_t MessageNumber(const AttachmentFound& attachment, const FileJob& job,
                           const WalkSource& source) {
  // A server's number wins when it is above 0. Otherwise the count within this walk is added to
  // source.messagesBefore: 120 before and message 3 here give 123.
  return job.server.number > 0 ? job.server.number : source.messagesBefore + attachment.message;
}

std::string ListRow(const MessageFound& message, const AttachmentFound& attachment,
                    const FileJob& job, const WalkSource& source) {
  const std::string& file = job.list.label.empty() ? job.mailPath : job.list.label;
  const std::int64_t number = MessageNumber(attachment, job, source);
  return ListRowText({job.list.fileColumn ? file : std::string(), number, message, attachment.name,
                      std::to_string(attachment.mailSizeKB), std::to_string(attachment.fileSizeKB),
                      attachment.encoding == BodyEncoding::Base64, attachment.inForwardedMail});
}

// What to do at the stop numbered `stop` (from 0).
PlannedDecision Decide(const BatchOptions& options, const AttachmentFilter& filter,
                       const std::vector<PlannedDecision>& planned, std::size_t stop,
                       const AttachmentFound& attachment, bool shownInside) {
  PlannedDecision keep;
  switch (options.mode) {
    case BatchMode::Keep:
    case BatchMode::List:
      return keep;
    case BatchMode::Delete:
      return run::RuleTakes(filter, attachment, shownInside)
                 ? PlannedDecision{DecisionChoice::Delete, {}}
                 : keep;
    case BatchMode::Detach:
      return run::RuleTakes(filter, attachment, shownInside)
                 ? PlannedDecision{DecisionChoice::Detach, {}}
                 : keep;
    case BatchMode::Decisions:
      // The file's decisions go to its stops in turn, and a filter given keeps the rest.
      if (shownInside || !filter.Matches(attachment.saveName, attachment.mailSizeKB)) return keep;
      // `stop` counts the attachments that the filter or the message selection turned down as
      // well, so these use up their line: if stop 1 is filtered out, planned[1] goes unused and
      // stop 2 still gets planned[2]. Stops past the last line are kept.
      return stop < planned.size() ? planned[stop] : keep;
  }
  return keep;
}

// Carries out the decisions of one walk and remembers what outlasts a single stop: the detaches
// that failed, the state of the detach folder, the manifest. It holds references to the walk's
// state, listener and origin, so these must outlive it.
class DecisionLoop {
 public:
  DecisionLoop(const BatchOptions& options, const FileJob& job, ProcessingState& state,
               const RunListener& listener, FileMessages& messages,
               const run::MessageOrigin& origin)
      : options_(options),
        job_(job),
        state_(state),
        listener_(listener),
        messages_(messages),
        origin_(origin) {
    // The manifest is written in Detach mode alone, for jobs that ask for it, and not in a dry
    // run, which has no files to list. Otherwise manifest_ stays null and TryDetach skips its
    // manifest steps.
    if (options.mode == BatchMode::Detach && !options.dryRun && job.server.writesManifest)
      manifest_ = &stores::ManifestWriter::ForFolder(options.detachFolder, options.manifestCsv);
  }

  // Where the last detach into the folder would have gone had the name been free ("" when
  // the path was given): the file of that name is the first an identical one may be.
  const std::string& LastWantedPath() const { return lastWantedPath_; }

  // Applies `decision` to the attachment on display; false when the engine did not go on.
  bool Apply(const PlannedDecision& decision) {
    if (decision.choice == DecisionChoice::Detach) {
      // A file the manifest does not hold is never referred to by a message put in place.
      if (TryDetach(decision)) return !manifestFailed_;
      // A failed detach drops through to Carry, where a choice other than Delete becomes Keep. The
      // engine still has the attachment on display and needs this answer to go on.
      ++notDetached;
    }
    return Carry(decision.choice == DecisionChoice::Delete ? DecisionChoice::Delete
                                                           : DecisionChoice::Keep);
  }

  // Attachments whose detach was refused or failed, and were kept.
  std::int64_t notDetached = 0;
  // With --save-once: the file that holds the bytes of the one just saved.
  std::string lastHolder;

 private:
  // Carries out a choice that needs no file; the engine then goes on.
  bool Carry(DecisionChoice choice) {
    return CarryOut(state_, choice) == DecisionResult::CarriedOut;
  }

  // Saves the attachment under the decision's path or, when that is empty, under a free name in
  // the detach folder. True means the engine carried it out and has moved on; false means the
  // attachment is still on display, the reason already told by Note, and the caller must answer
  // for it again.
  bool TryDetach(const PlannedDecision& decision) {
    // Held to the end of the method when runs share one table of saved files: saving a file and
    // looking for an identical one must be one step, or two runs with the same bytes could each
    // miss the other's file.
    std::unique_lock<std::mutex> saving;
    if (job_.shared.savedOnce != nullptr && state_.Options.FileHoldingSavedBytes)
      saving = std::unique_lock<std::mutex>(job_.shared.savedOnce->SavingLock());
    std::string path = decision.path;
    lastWantedPath_.clear();
    lastHolder.clear();
    // The walk goes on to the next part, or message, once the file is saved.
    const MessageFound message = listener_.Message();
    // origin_ refers to the walk's own variable, which the OnMessageBegins callback rewrites when
    // the save carries the engine into the next message.
    const run::MessageOrigin origin = origin_;
    const run::PartOnDisplay part =
        manifest_ != nullptr ? run::TakePartOnDisplay(state_) : run::PartOnDisplay();
    DetachOutcome outcome;
    if (path.empty()) {
      if (!EnsureDetachFolder()) return false;
      std::string name = ProposedSaveName(listener_.Attachment().saveName);
      std::string folder = job_.detachFolder;
      if (options_.nameTemplate && !TemplatedPlace(message, folder, name)) return false;
      lastWantedPath_ = stores::WantedPathIn(folder, name);
      // A dry run writes nothing, yet must name each file as the run would.
      const bool dryRun = state_.Options.DryRun;
      // With no files on disk, the second report.pdf of a dry run would be given the same name as
      // the first. The names handed out stand in for the files, and jobs that share the set see
      // each other's.
      GivenNames& given =
          job_.shared.givenNames != nullptr ? *job_.shared.givenNames : ownGivenNames_;
      std::unique_lock<std::mutex> naming;
      // The lock spans choosing the name and noting it below, so that two dry runs cannot pick the
      // same one in between.
      if (dryRun) naming = std::unique_lock<std::mutex>(given.mutex);
      outcome =
          stores::DetachUnderFreeName(state_, folder, name, path, dryRun ? &given.paths : nullptr);
      if (dryRun) given.paths.insert(path);
    } else {
      // Nothing is ever overwritten; the batch reports the attachment as kept.
      outcome = DetachTo(state_, path, Overwrite::No);
    }
    if (outcome.result == DecisionResult::CarriedOut) {
      // The file is saved, so the answer is true even if its line cannot be written; Apply then
      // sees manifestFailed_ and stops the walk.
      if (manifest_ != nullptr) WriteManifestLine(message, origin, part, path);
      return true;
    }
    // The save was refused or failed; the engine keeps the attachment on display.
    switch (outcome.refusal) {
      case DetachRefusal::Exists:
        Note(path + " already exists");
        break;
      case DetachRefusal::Unavailable:
        Note("it is too large to be decoded in memory");
        break;
      default:
        Note("it could not be saved as " + path);
        break;
    }
    return false;
  }

  // The folder below the detach folder and the file name the name template gives; its
  // folders are made (a dry run makes none).
  bool TemplatedPlace(const MessageFound& message, std::string& folder, std::string& name) {
    std::string problem;
    if (run::PlaceByTemplate(*options_.nameTemplate, run::TemplateFields(message, origin_, name),
                             !state_.Options.DryRun, folder, name, problem))
      return true;
    Note(problem);
    return false;
  }

  void WriteManifestLine(const MessageFound& message, const run::MessageOrigin& origin,
                         const run::PartOnDisplay& part, const std::string& path) {
    stores::ManifestEntry entry;
    std::string problem;
    // With --save-once the bytes may lie in an earlier, identical file; the manifest has to name
    // that one, not the path chosen for this save.
    const std::string& saved = lastHolder.empty() ? path : lastHolder;
    if (run::ManifestEntryFor(message, origin, part, saved, options_.detachFolder, entry,
                              problem) &&
        manifest_->Append(entry, problem))
      return;
    messages_.Say(problem + "; processing stops, so that no message refers to " + saved +
                  " without its line in the manifest");
    manifestFailed_ = true;
  }

  // The folder is tried once per walk and the result remembered. If it fails, the cause is told
  // once, while Note still names each attachment kept because of it.
  bool EnsureDetachFolder() {
    if (folderState_ == FolderState::Unknown) {
      namespace fs = std::filesystem;
      std::error_code ec;
      bool ready = false;
      if (state_.Options.DryRun) {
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

  // Reads the attachment from the listener, so it has to be called while that one is still on
  // display, before Carry.
  void Note(const std::string& why) {
    const AttachmentFound& attachment = listener_.Attachment();
    messages_.Say("attachment \"" + attachment.name + "\" of message " +
                  std::to_string(attachment.message) + " not detached (" + why +
                  "); it is kept in the mail");
  }

  enum class FolderState { Unknown, Ready, Failed };

  const BatchOptions& options_;
  const FileJob& job_;
  ProcessingState& state_;
  const RunListener& listener_;
  FileMessages& messages_;
  const run::MessageOrigin& origin_;
  stores::ManifestWriter* manifest_ = nullptr;
  bool manifestFailed_ = false;
  FolderState folderState_ = FolderState::Unknown;
  std::string lastWantedPath_;
  // Used when the job shares no set of names; it then covers this walk alone.
  GivenNames ownGivenNames_;
};

void SaySummary(FileMessages& messages, const ProcessingState& state, const run::Tally& tally,
                bool listing) {
  messages.Say(std::to_string(state.MailsProcessed) + " messages, " +
               std::to_string(tally.attachments) + " attachments: " + std::to_string(tally.kept) +
               " kept, " + std::to_string(tally.deleted) + " deleted, " +
               std::to_string(tally.detached) + " detached");
  const auto mailBytes = static_cast<double>(state.MailFileSize);
  const std::string mail =
      "mail file " + HumanBytes(mailBytes) + " (" + std::to_string(state.MailFileSize) + " bytes)";
  if (state.SignedMessagesWithNamedParts > 0)
    messages.Say(SignedPartsNote(state.SignedMessagesWithNamedParts));
  // A listing ends here because its new file is discarded (DiscardNewFile), which leaves no size
  // or path to tell.
  if (listing) {
    messages.Say(mail + "; nothing written");
    return;
  }
  const std::int64_t newBytes = state.Stream.NewFileBytes();
  const bool dryRun = state.Options.DryRun;
  messages.Say(mail + (dryRun ? ", the new file would be " : ", new file ") +
               HumanBytes(static_cast<double>(newBytes)) + " (" + std::to_string(newBytes) +
               " bytes)" + (dryRun ? "; nothing written" : ": " + state.NewFilePath));
  if (tally.notDetached > 0) {
    messages.Say(std::to_string(tally.notDetached) +
                 " attachments could not be detached and were kept");
  }
}

// Where the messages of this walk lie, for the manifest and the name template.
run::MessageOrigin OriginOf(const FileJob& job, const WalkSource& source) {
  // An empty store name marks a message that came from no server; its origin is made from the
  // job's kind and paths. A server's origin is copied as the job has it, with the path of this
  // walk and the job's byte count filled in.
  if (job.server.origin.store.empty()) {
    run::MessageOrigin origin = run::LocalOrigin(stores::StoreKindName(job.kind), job.mailPath,
                                                 source.path, source.messageFile);
    origin.mailBytes = job.server.mailBytes;
    return origin;
  }
  run::MessageOrigin origin = job.server.origin;  // a server's message
  origin.mailPath = source.path;
  origin.mailBytes = job.server.mailBytes;
  return origin;
}

// A seam for the tests of --replace: the mail file is changed while it is being read, as
// a mail program would.
void ChangeMailFileForTest(const std::string& path, bool& changed) {
  if (changed || std::getenv("VANTREL_BATCH_TEST_CHANGE_MAIL_DURING_RUN") == nullptr) return;
  changed = true;
  std::ofstream(path, std::ios::binary | std::ios::app) << "\r\n";
}

void PutInPlace(const FileJob& job, const std::string& newFilePath,
                const stores::FileSnapshot& original, FileMessages& messages, FileResult& result) {
  const backup::FilePutInPlace put = backup::PutMailFileInPlace(job.mailPath, newFilePath, original,
                                                                job.backupPath, job.backupRoot);
  const stores::MessageReplaced& outcome = put.outcome;
  // A refused replacement turns the walk's status into NotReplaced. After a successful one the
  // status stays what the walk made it, and the warnings below leave it so, because the new file
  // is in place by then.
  if (!outcome.replaced) {
    messages.Say("not replaced: " + outcome.problem +
                 ". The mail file is unchanged; the new file " + newFilePath + " is beside it");
    result.status = run::Status::NotReplaced;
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
  if (!put.unrecorded.empty())
    messages.Say("warning: " + put.unrecorded + "; --restore-backup cannot put this original back");
}

}  // namespace

std::string SignedPartsNote(std::int64_t messages) {
  return std::to_string(messages) +
         " signed or encrypted messages hold named parts; they were passed through untouched, "
         "as a removal would break the signature";
}

namespace {

// The engine's options for the batch's walk of `source`.
void SetEngineOptions(const BatchOptions& options, const FileJob& job, const WalkSource& source,
                      RunOptions& engine) {
  engine.DiscardNewFile = options.mode == BatchMode::List;
  engine.ShowsPreviews = false;
  engine.OneMessageFile = job.server.oneMessage;
  engine.MailBytes = job.server.mailBytes;
  engine.NewBytes = job.server.newBytes;
  engine.NewFilePathWanted = source.newFilePath;
  // A message of a folder is read and written in a folder its owner can write.
  if (source.oneMessage)
    run::FolderWalk::SetMessageOptions(engine, source.identity, source.newFilePath);
  engine.DryRun = options.dryRun;
  engine.NotesContentIds = options.keepInline;
  engine.TnefFiles = tnef::MakeTnefReader();
  if (options.thunderbirdParts) {
    engine.Placeholders = PlaceholderStyle::Thunderbird;
    // A time of 0 means the job gave none, and the placeholder is dated by the local clock.
    engine.PlaceholderDate = AlteredDate(
        job.server.placeholderTime != 0 ? job.server.placeholderTime : LocalSecondsNow());
  }
}

// --list: the header row once, before the first row of the file.
class ListRows {
 public:
  // An empty header counts as printed already, so nothing is put out for it.
  ListRows(const FileJob& job, const WalkSource& source, FileMessages& messages)
      : job_(job), source_(source), messages_(messages), headerDone_(job.list.header.empty()) {}

  void Row(const MessageFound& message, const AttachmentFound& attachment) {
    Header();
    const std::string row = ListRow(message, attachment, job_, source_);
    if (job_.list.rowSink) {
      job_.list.rowSink(row);
    } else {
      messages_.Print(row);
    }
  }
  // A file without rows prints its header at its end.
  void Header() {
    if (!headerDone_) messages_.Print(job_.list.header);
    headerDone_ = true;
  }

 private:
  const FileJob& job_;
  const WalkSource& source_;
  FileMessages& messages_;
  bool headerDone_;
};

// A walk that came to its end: its figures, its summary and the decisions it left unused.
void EndOfWalk(const BatchOptions& options, const std::vector<PlannedDecision>& planned,
               const ProcessingState& state, run::Tally tally, const IdenticalFiles& own,
               FileMessages& messages, Walked& walked) {
  FileResult& result = walked.result;
  const bool listing = options.mode == BatchMode::List;
  result.removed = tally.Removed();
  if (!listing) result.bytesAfter = state.Stream.NewFileBytes();
  if (!options.quiet) {
    SaySummary(messages, state, tally, listing);
    if (own.Count() > 0) messages.Say(IdenticalFilesNote(result));
  }
  const auto stops = static_cast<std::size_t>(tally.attachments);
  // Comparing first keeps the unsigned subtraction from wrapping: 5 decisions and 3 attachments
  // leave 2 unused, while 3 and 5 say nothing. Unused decisions are told but do not change the
  // status.
  if (planned.size() > stops) {
    messages.Say(std::to_string(planned.size() - stops) + " decisions of " + options.decisionsFile +
                 " were not used: the mail file has " + std::to_string(stops) + " attachments");
  }
  // One attachment not detached makes the status SomeKept, at which PutMailFileInPlace refuses to
  // replace the mail file.
  result.status = tally.notDetached > 0 ? run::Status::SomeKept : run::Status::Done;
  result.statusText = tally.notDetached > 0 ? "done, some kept" : "done";
  walked.tally = tally;
}

}  // namespace

// Walks one mail file or message from start to end. The objects below refer to one another, so
// their order counts: the state needs the listener, the loop needs state, listener and origin, and
// the callbacks are set before the engine starts. An early return leaves `walked` with what was
// filled in by then.
Walked WalkMailFile(const BatchOptions& options, const std::vector<PlannedDecision>& planned,
                    const FileJob& job, const WalkSource& source, WalkOutput& output) {
  if (!options.restoreFolder.empty() || !options.relinkFrom.empty())
    return RestoreDetachedFiles(options, job, source, output);
  Walked walked;
  FileResult& result = walked.result;
  FileMessages messages(output, source.label);
  const bool listing = options.mode == BatchMode::List;

  bool changedForTest = false;
  auto progress = [&](std::int64_t readPosition) {
    messages.Progress(readPosition);
    if (options.replace) ChangeMailFileForTest(source.path, changedForTest);
  };
  RunListener listener(progress, [&](const std::string& text) { messages.Say(text); });
  ProcessingState state(listener);
  SetEngineOptions(options, job, source, state.Options);

  const AttachmentFilter filter = FilterOf(options);
  const MessageFilter messageFilter(options);
  run::MessageOrigin origin = OriginOf(job, source);
  // Messages nested in another one are passed over, so an attachment inside a forwarded mail keeps
  // the origin of the outer message.
  listener.OnMessageBegins([&](const MessageFound& message) {
    if (message.topLevel) run::NoteMessageStart(state, origin);
  });
  DecisionLoop loop(options, job, state, listener, messages, origin);
  // Stands in when the job shares no table. With a shared one it stays empty, so this file's
  // result reports 0 identical files instead of counts that belong to several files.
  IdenticalFiles own;
  IdenticalFiles& identical = job.shared.savedOnce != nullptr ? *job.shared.savedOnce : own;
  if (options.saveOnce) {
    // Runs while TryDetach is saving. A decision with its own path has no wanted name, so the
    // saved file is its own holder; otherwise the search begins at the wanted name. lastHolder
    // carries the answer back to the manifest line.
    state.Options.FileHoldingSavedBytes = [&](const std::string& saved) {
      const std::string& wanted = loop.LastWantedPath();
      loop.lastHolder = wanted.empty() ? saved : identical.Holder(saved, wanted);
      return loop.lastHolder;
    };
  }
  ListRows rows(job, source, messages);

  progress(0);
  // The engine runs from here to its first attachment, and each Apply takes it onward; State is
  // Waiting while it stands at one. A file without attachments skips the loop and goes straight to
  // the figures below.
  StartProcessingRun(state, source.path);
  walked.newFilePath = state.NewFilePath;
  for (std::size_t stop = 0; state.State == RunState::Waiting; ++stop) {
    const AttachmentFound& attachment = listener.Attachment();
    const MessageFound& message = listener.Message();
    const bool selected = messageFilter.Selects({message.date, message.sender, message.recipient});
    const bool shownInside = options.keepInline && IsShownInsideMessage(state);
    if (listing && selected && !shownInside &&
        filter.Matches(attachment.saveName, attachment.mailSizeKB))
      rows.Row(message, attachment);
    // Counting before and after Apply tells whether this decision removed something: a refused
    // detach leaves the count as it was, and the attachment stays out of the largest.
    const std::int64_t removedBefore = listener.Decisions().Removed();
    // Filled before Apply, since by the time the removal is known the listener may show the next
    // attachment or message.
    RemovedAttachment removing;
    if (options.dryRun) {
      removing = {MailBytesOnDisplay(state),
                  job.mailPath,
                  MessageNumber(attachment, job, source),
                  message.date,
                  message.sender,
                  attachment.name};
    }
    // An attachment of a message the filter did not select gets the default decision, Keep, and
    // still counts as a stop.
    const PlannedDecision decision =
        selected ? Decide(options, filter, planned, stop, attachment, shownInside)
                 : PlannedDecision{};
    if (!loop.Apply(decision)) {
      messages.Say("processing stopped at attachment " + std::to_string(stop + 1) +
                   "; the new file " + state.NewFilePath +
                   " is incomplete. The mail file is unchanged.");
      // Returns before the figures are filled in; newFilePath is already set, so the caller can
      // find the incomplete file.
      result.statusText = "stopped";
      return walked;
    }
    if (options.dryRun && listener.Decisions().Removed() > removedBefore)
      KeepIfLargest(result.largest, std::move(removing));
    progress(state.Stream.MailFilePosition());
  }

  // Set before the outcome is looked at, so a run that failed midway still reports its figures.
  result.messages = state.MailsProcessed;
  result.bytesBefore = state.MailFileSize;
  result.signedWithNamedParts = state.SignedMessagesWithNamedParts;
  result.identicalFiles = own.Count();
  result.identicalBytes = own.Bytes();
  if (state.Outcome != RunOutcome::Completed) {
    // The engine has said why (in a notice) for every outcome it knows.
    if (state.Outcome == RunOutcome::Running || state.Outcome == RunOutcome::Cancelled)
      messages.Say("processing of " + job.mailPath + " stopped before its end");
    result.statusText = state.Outcome == RunOutcome::FormatError ? "not a mail file" : "failed";
    return walked;
  }
  if (listing) rows.Header();
  run::Tally tally = listener.Decisions();
  // The engine saw a failed detach as a plain Keep; the loop alone knows how many of the kept ones
  // were meant to go.
  tally.notDetached = loop.notDetached;
  EndOfWalk(options, planned, state, tally, own, messages, walked);
  return walked;
}

StoreToWalk OpenToWalk(const std::string& path, stores::StoreKind listedAs) {
  StoreToWalk opened;
  opened.store = stores::OpenStore(path);
  // A store that cannot be opened goes by the kind it was listed as: an mbox file is still walked
  // whole, while other kinds go to RunMailStore with a null store.
  opened.walkedWhole = opened.store ? opened.store->Capabilities().walkedWhole
                                    : listedAs == stores::StoreKind::MboxFile;
  return opened;
}

FileResult RunMailFile(const BatchOptions& options, const std::vector<PlannedDecision>& planned,
                       const FileJob& job, WalkOutput& console) {
  FileMessages messages(console, job.label);
  if (!job.refusal.empty()) {
    messages.Say(job.refusal);
    FileResult refused;
    refused.statusText = "not processed";
    return refused;
  }
  const StoreToWalk opened = OpenToWalk(job.mailPath, job.kind);
  if (!opened.walkedWhole) return RunMailStore(options, planned, job, opened.store.get(), console);
  // Taken before the first read, so that a change made by a mail program during the walk differs
  // from it. A snapshot taken after the walk would already contain the change, and the replacement
  // could lose mail.
  const stores::FileSnapshot original = stores::SnapshotOf(job.mailPath);
  Walked walked =
      WalkMailFile(options, planned, job, {job.mailPath, false, 0, job.label, {}, {}, {}}, console);
  // A caller that replaces the file itself gets the walk's result untouched and must bring a
  // snapshot from before the walk.
  if (!job.putInPlaceByCaller) PutMailFileInPlace(options, job, original, console, walked.result);
  return walked.result;
}

void PutMailFileInPlace(const BatchOptions& options, const FileJob& job,
                        const stores::FileSnapshot& original, WalkOutput& console,
                        FileResult& result) {
  FileMessages messages(console, job.label);
  const std::string newFilePath = NewFilePathFor(job.mailPath);
  if (!options.replace || options.dryRun || result.status == run::Status::NotProcessed) return;
  if (result.status == run::Status::SomeKept) {
    messages.Say(std::string("not replaced: some ") +
                 (options.restoreFolder.empty() ? "attachments could not be detached"
                                                : "files could not be put back") +
                 ". The new file " + newFilePath + " is beside the mail file");
    // The status goes from SomeKept to NotReplaced, which lifts the exit status from 3 to 4.
    result.status = run::Status::NotReplaced;
    result.statusText = "not replaced";
    return;
  }
  PutInPlace(job, newFilePath, original, messages, result);
}

}  // namespace vantrel::batch
