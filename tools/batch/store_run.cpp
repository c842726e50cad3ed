/*
 * Runs the batch over a mail folder that keeps its messages in separate files. RunMailStore starts
 * a run that prepares the folder, lists the messages, makes the copy folder where one is wanted,
 * walks the messages side by side and then adds their outcomes up. A message's new file replaces
 * the original, goes into the copy or is dropped, while a listing or dry run writes neither. The
 * walks share the record of files saved and names given through the job. Apart from a run, a
 * notice can be made for folders kept in step with an IMAP server, and a store's size added up.
 */
#include "store_run.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "dry_run_report.h"
#include "durable_files.h"
#include "end_table.h"
#include "folder_walk.h"
#include "ordered_output.h"
#include "progress_meter.h"
#include "replaced_record.h"
#include "sha256.h"
#include "side_by_side.h"
#include "store_registry.h"

namespace vantrel::batch {

namespace {

namespace fs = std::filesystem;

// What became of one message of the folder.
struct MessageOutcome {
  run::Status status = run::Status::Done;
  run::Tally tally;
  std::int64_t bytesBefore = 0;
  // Stays equal to bytesBefore until a new message or the copy gives another size, so a message
  // left alone counts the same on both sides of the folder's total.
  std::int64_t bytesAfter = 0;
  std::int64_t signedWithNamedParts = 0;
  // False for a trashed message and for one that has gone. Together with `left` and the status
  // this is how Run tells the trashed ones apart.
  bool walked = false;
  bool replaced = false;
  bool left = false;  // moved or deleted by a mail program meanwhile: for the next run
  bool inCopy = false;
  std::vector<RemovedAttachment> largest;  // a dry run's
};

// The folder's messages added up, for its summary.
struct FolderCounts {
  run::MessageCounts messages;
  run::Tally tally;
  std::int64_t bytesAfter = 0;
};

// A size that cannot be read counts as 0, so a file that vanishes meanwhile does not stop the
// adding up.
std::int64_t SizeOf(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

// A seam for the tests: a message delivered into new/ while the run goes on, as a mail
// program's delivery would (written elsewhere, then renamed in).
void DeliverForTest(const std::string& store) {
  static std::once_flag once;
  const char* file = std::getenv("VANTREL_BATCH_TEST_DELIVER_DURING_RUN");
  if (file == nullptr) return;
  // At most once in the process, across folders and threads. The variable is looked up before the
  // flag is used, so a call without it does not use up the one time.
  std::call_once(once, [&] {
    std::error_code ec;
    fs::rename(file, fs::path(store) / "new" / fs::path(file).filename(), ec);
  });
}

// A seam for the tests: once the first message is walked, messages of the store are moved
// or deleted as a mail program flagging or expunging them would. The variable holds
// "FROM>TO" pairs separated by '|', relative to the store; an empty TO deletes FROM.
void MoveForTest(const std::string& store) {
  static std::once_flag once;
  const char* moves = std::getenv("VANTREL_BATCH_TEST_MOVE_DURING_RUN");
  if (moves == nullptr) return;
  std::call_once(once, [&] {
    const std::string all = moves;
    // For "a>b|c>" the first step renames a to b and goes on at 4. The second finds its arrow at
    // the end, deletes c and sets `at` to 7, past the length of 6. An empty piece holds no arrow
    // and does nothing.
    for (std::size_t at = 0; at <= all.size();) {
      std::size_t end = all.find('|', at);
      if (end == std::string::npos) end = all.size();
      const std::string move = all.substr(at, end - at);
      const std::size_t arrow = move.find('>');
      std::error_code ec;
      if (arrow != std::string::npos && arrow + 1 == move.size())
        fs::remove(fs::path(store) / move.substr(0, arrow), ec);
      else if (arrow != std::string::npos)
        fs::rename(fs::path(store) / move.substr(0, arrow),
                   fs::path(store) / move.substr(arrow + 1), ec);
      at = end + 1;
    }
  });
}

run::FolderWrite WriteOf(const BatchOptions& options) {
  // A dry run walks and decides as the run would, and writes nothing: no copy, no
  // replacement, not even the rest of an earlier run.
  if (options.mode == BatchMode::List || options.dryRun) return run::FolderWrite::Nothing;
  return options.replace ? run::FolderWrite::InPlace : run::FolderWrite::IntoCopy;
}

// One run over one folder. The options, planned decisions, store and console are held by reference
// and must outlive it, while the job is its own copy.
class StoreRun {
 public:
  StoreRun(const BatchOptions& options, const std::vector<PlannedDecision>& planned,
           const FileJob& job, stores::FolderStore& store, WalkOutput& console)
      : options_(options),
        planned_(planned),
        job_(job),
        store_(store),
        walk_(store, WriteOf(options), job.copyPath),
        console_(console),
        prefix_("vantrel-batch: " + (job.label.empty() ? "" : job.label + ": ")) {
    // Silences the walks of the single messages in this copy of the options only; options_.quiet
    // still decides on the folder's summary.
    messageOptions_.quiet = true;
    // The job now points at members of this very object, so a copied or moved StoreRun would share
    // the original's records.
    job_.shared.savedOnce = &savedOnce_;
    job_.shared.givenNames = &givenNames_;
  }

  FileResult Run();

 private:
  void Say(const std::string& text) { console_.Err(prefix_ + text + "\n"); }
  bool Prepare();
  void SaySummary(const FileResult& result, const FolderCounts& counts);
  MessageOutcome RunMessage(std::size_t index, WalkOutput& output);
  bool LeftIfGone(const stores::StoredMessage& message, MessageOutcome& outcome,
                  WalkOutput& output) const;
  void IntoCopyAsItWas(const stores::StoredMessage& message, MessageOutcome& outcome,
                       WalkOutput& output) const;
  void TellCopyPut(run::CopyPut put, const stores::StoredMessage& message,
                   const std::string& problem, MessageOutcome& outcome, WalkOutput& output) const;
  void PutNewMessage(const stores::StoredMessage& message, const std::string& newFile,
                     const stores::FileSnapshot& original, bool changed, MessageOutcome& outcome,
                     WalkOutput& output);
  void Replace(const stores::StoredMessage& message, const std::string& newFile,
               const stores::FileSnapshot& original, MessageOutcome& outcome, WalkOutput& output);
  std::string Label(const stores::StoredMessage& message) const {
    return job_.mailPath + "/" + (message.subfolder.empty() ? "" : message.subfolder + "/") +
           message.name;
  }

  const BatchOptions& options_;
  BatchOptions messageOptions_ = options_;
  const std::vector<PlannedDecision>& planned_;
  // The folder's job, given to each message's walk: files are saved once across the messages.
  FileJob job_;
  IdenticalFiles savedOnce_;
  GivenNames givenNames_;
  stores::FolderStore& store_;
  run::FolderWalk walk_;
  WalkOutput& console_;
  std::string prefix_;
  // These flags are worked out from options_ and walk_, and dryRun_ also from listing_. Members
  // are initialised in the order they are declared, so the flags must stay below what they read.
  // With both a listing and a dry run asked for, the listing wins and dryRun_ is false.
  bool listing_ = options_.mode == BatchMode::List;
  bool dryRun_ = options_.dryRun && !listing_;
  bool writing_ = walk_.Write() != run::FolderWrite::Nothing;
  bool replacing_ = walk_.Write() == run::FolderWrite::InPlace;
};

// Before the messages are listed, with --replace: no link on the way to the backup or to the
// scratch folder, and what an earlier run left undone finished.
bool StoreRun::Prepare() {
  std::string problem;
  if (replacing_) {
    if (!stores::NoLinkBelow(job_.backupRoot, job_.backupPath, problem) ||
        !stores::NoLinkBelow(store_.Path(),
                             fs::path(store_.ScratchPath(store_.Path())).parent_path(), problem)) {
      Say(problem + "; not processed");
      return false;
    }
    const std::string note = store_.FinishEarlierRun(job_.backupPath);
    if (!note.empty()) Say(note);
  }
  return true;
}

FileResult StoreRun::Run() {
  FileResult result;
  // Stands for each early return below; the text is set anew once the messages have been through.
  result.statusText = "not processed";
  // Has to precede List, so that the messages are listed only after the rest of an earlier run is
  // finished.
  if (!Prepare()) return result;
  const std::vector<stores::StoredMessage>& messages = walk_.List();
  for (const std::string& skipped : store_.NotMessages()) Say(skipped);
  if (writing_ && !replacing_) {
    std::string problem;
    // The copy must be a new folder: one already there ends the run before any message is walked,
    // rather than being added to.
    switch (walk_.MakeCopy(job_.copyMaking, problem)) {
      case run::CopyMade::Made:
        break;
      case run::CopyMade::WasThere:
        Say(CopyThereText(job_.copyPath));
        return result;
      case run::CopyMade::NotCreated:
        Say("the folder " + job_.copyPath + " cannot be created: " + problem + "; not processed");
        return result;
      case run::CopyMade::NotFilled:
        Say(problem + "; not processed");
        return result;
    }
  }

  OrderedOutput output(console_, messages.size());
  // Sized in full beforehand, so each message's walk writes its own element and the vector never
  // grows while others use it.
  std::vector<MessageOutcome> outcomes(messages.size());
  // A job count of 0 or below is raised to 1, so the messages are still walked, one after another.
  run::ForEachSideBySide(messages.size(), static_cast<std::size_t>(std::max(job_.messageJobs, 1)),
                         [&](std::size_t i) {
                           outcomes[i] = RunMessage(i, output.Slot(i));
                           output.Done(i, outcomes[i].bytesBefore);
                         });
  if (replacing_) store_.EndReplacing();
  // A copy that could not be flushed is told as a warning and leaves the folder's status as the
  // messages made it.
  if (writing_ && !replacing_)
    for (const std::string& problem : walk_.FlushCopy()) Say("warning: " + problem);

  FolderCounts counts;
  result.status = run::Status::Done;
  for (const MessageOutcome& o : outcomes) {
    // The folder takes the worst status among its messages; one failed message is enough to mark
    // the whole folder.
    result.status = run::Worse(result.status, o.status);
    result.bytesBefore += o.bytesBefore;
    counts.bytesAfter += o.bytesAfter;
    if (o.walked) ++result.messages;
    if (o.left) ++counts.messages.left;
    if (o.inCopy) ++counts.messages.inCopy;
    // A message neither walked nor gone that still ended well can only be one flagged as trashed:
    // the other ways out of RunMessage set `walked`, `left` or a worse status.
    if (!o.walked && !o.left && o.status == run::Status::Done) ++counts.messages.trashed;
    if (o.replaced) ++counts.messages.replaced;
    result.signedWithNamedParts += o.signedWithNamedParts;
    counts.tally += o.tally;
    for (const RemovedAttachment& a : o.largest) KeepIfLargest(result.largest, a);
  }
  result.removed = counts.tally.Removed();
  result.identicalFiles = savedOnce_.Count();
  result.identicalBytes = savedOnce_.Bytes();
  // A listing leaves the field at its default, since the adding up would only repeat the size
  // before.
  if (!listing_) result.bytesAfter = counts.bytesAfter;
  result.replaced = counts.messages.replaced > 0;
  if (result.replaced) result.backupPath = job_.backupPath;
  // Indexed by the number of the status, so the texts must keep the order of run::Status, and a
  // status added there needs its text here.
  static constexpr const char* kStatusTexts[] = {"done", "done, some kept", "not replaced",
                                                 "failed"};
  result.statusText = kStatusTexts[static_cast<int>(result.status)];
  if (replacing_ && result.status == run::Status::Done)
    result.statusText = counts.messages.replaced > 0 ? "replaced" : "done, none changed";
  // Added only to a good result: with 3 messages replaced and 1 gone the text is "replaced, 1 left
  // for the next run". After a worse status the count appears in the summary alone.
  if (counts.messages.left > 0 && result.status == run::Status::Done)
    result.statusText += ", " + std::to_string(counts.messages.left) + " left for the next run";

  if (!options_.quiet) SaySummary(result, counts);
  return result;
}

// Counts that are zero get no line of their own. The line on sizes has one form each for a
// listing, a dry run, a replacement and a copy, the last split by whether the copy holds a
// message.
void StoreRun::SaySummary(const FileResult& result, const FolderCounts& counts) {
  const run::Tally& tally = counts.tally;
  const std::int64_t bytesAfter = counts.bytesAfter;
  const std::int64_t trashed = counts.messages.trashed;
  const std::int64_t replaced = counts.messages.replaced;
  const std::int64_t left = counts.messages.left;
  const std::int64_t inCopy = counts.messages.inCopy;
  Say(std::to_string(result.messages) + " messages, " + std::to_string(tally.attachments) +
      " attachments: " + std::to_string(tally.kept) + " kept, " + std::to_string(tally.deleted) +
      " deleted, " + std::to_string(tally.detached) + " detached");
  if (trashed > 0)
    Say(std::to_string(trashed) + " messages flagged as trashed were left as they are");
  if (left > 0)
    Say(std::to_string(left) +
        " messages moved or deleted by a mail program during the run were left for the next "
        "run" +
        (writing_ && !replacing_ ? "; the copy does not hold them" : ""));
  if (result.signedWithNamedParts > 0) Say(SignedPartsNote(result.signedWithNamedParts));
  const std::string folder = "folder " + HumanBytes(static_cast<double>(result.bytesBefore)) +
                             " (" + std::to_string(result.bytesBefore) + " bytes)";
  if (listing_) {
    Say(folder + "; nothing written");
  } else if (dryRun_) {
    Say(folder + (options_.replace ? ", would be " : ", the copy would be ") +
        HumanBytes(static_cast<double>(bytesAfter)) + " (" + std::to_string(bytesAfter) +
        " bytes); nothing written");
  } else if (replacing_) {
    const std::string what =
        replaced == 0
            ? "no message replaced"
            : std::to_string(replaced) + " messages replaced, their originals in " +
                  job_.backupPath +
                  (walk_.IndexBackup().empty()
                       ? ""
                       : "; the index " + walk_.IndexBackup() + " (Thunderbird rebuilds it)");
    Say(folder + ", now " + HumanBytes(static_cast<double>(bytesAfter)) + " (" +
        std::to_string(bytesAfter) + " bytes): " + what);
  } else if (inCopy == 0) {
    Say(folder + ", the copy " + job_.copyPath + " holds no message");
  } else {
    // With 10 messages walked, 2 trashed and 11 in the copy, 1 is missing. Messages that went away
    // during the run are in none of the three numbers and have their own line above.
    const std::int64_t missing = result.messages + trashed - inCopy;
    Say(folder + ", copy " + HumanBytes(static_cast<double>(bytesAfter)) + " (" +
        std::to_string(bytesAfter) + " bytes): " + job_.copyPath +
        (missing > 0 ? "; " + std::to_string(missing) + " messages are not in it" : ""));
  }
  if (tally.notDetached > 0)
    Say(std::to_string(tally.notDetached) + " attachments could not be detached and were kept");
  if (result.identicalFiles > 0) Say(IdenticalFilesNote(result));
}

// Takes one message from its first snapshot to its final place. It runs side by side with others,
// so it writes to its own output slot and returns its own outcome, while the files saved and names
// given are shared through job_.
MessageOutcome StoreRun::RunMessage(std::size_t index, WalkOutput& output) {
  const stores::StoredMessage& message = walk_.Messages()[index];
  MessageOutcome outcome;
  // Taken before the walk, as the later steps compare the new message with it and hand it to the
  // replacement.
  const stores::FileSnapshot original = stores::SnapshotOf(message.path);
  // A negative size in the snapshot counts as 0 and so cannot lower the folder's total.
  outcome.bytesBefore = outcome.bytesAfter = std::max<std::int64_t>(0, original.size);
  const std::string label = Label(message);
  auto say = [&](const std::string& text) {
    output.Err("vantrel-batch: " + label + ": " + text + "\n");
  };
  if (LeftIfGone(message, outcome, output)) return outcome;
  // A trashed message is never walked, so its attachments are not offered. It goes into a copy as
  // it is; with --replace or without writing it simply stays where it lies.
  if (message.trashed) {
    if (writing_ && !replacing_) IntoCopyAsItWas(message, outcome, output);
    return outcome;
  }
  DeliverForTest(store_.Path());

  Walked walked = WalkMailFile(
      messageOptions_, planned_, job_,
      {message.path, true, walk_.NumberedBefore(index), label, walk_.ScratchPath(),
       message.identity, (message.subfolder.empty() ? "" : message.subfolder + "/") + message.name},
      output);
  MoveForTest(store_.Path());
  outcome.walked = true;
  outcome.tally = walked.tally;
  outcome.signedWithNamedParts = walked.result.signedWithNamedParts;
  outcome.status = walked.result.status;
  // Without writing, a failed walk may only mean that the file went away meanwhile, and then it is
  // no failure. A writing run makes the same check further down, after its new file is dropped.
  if (!writing_ && walked.result.status == run::Status::NotProcessed &&
      LeftIfGone(message, outcome, output))
    return outcome;
  if (listing_) return outcome;
  if (dryRun_) {
    // As the run: a message not walked to its end stays as it was, and so does one not
    // replaced because some of its attachments could not be detached.
    const bool staysAsItWas = walked.result.status == run::Status::NotProcessed ||
                              (options_.replace && walked.result.status == run::Status::SomeKept);
    // A negative size means the walk gave no new message; the size before then stands.
    if (!staysAsItWas && walked.result.bytesAfter >= 0)
      outcome.bytesAfter = walked.result.bytesAfter;
    outcome.largest = std::move(walked.result.largest);
    return outcome;
  }

  const std::string& newFile = walked.newFilePath;
  if (walked.result.status == run::Status::NotProcessed) {
    // Dropped ahead of the check for a message that has gone, so that neither way out leaves the
    // unfinished file in the scratch folder.
    run::FolderWalk::DropNewFile(newFile);
    if (LeftIfGone(message, outcome, output)) return outcome;
    // The copy holds every message: this one as it was.
    if (!replacing_) IntoCopyAsItWas(message, outcome, output);
    if (!outcome.left)
      say(replacing_ ? "not processed; the message is as it was"
                     : "not processed; its copy is the message as it was");
    return outcome;
  }
  PutNewMessage(message, newFile, original,
                run::FolderWalk::Changed(walked.result.removed, walked.result.bytesAfter, original),
                outcome, output);
  return outcome;
}

// A trashed message, or one whose walk failed, into the copy as it is.
void StoreRun::IntoCopyAsItWas(const stores::StoredMessage& message, MessageOutcome& outcome,
                               WalkOutput& output) const {
  std::string problem;
  const run::CopyPut put = walk_.PutAsItWas(message, problem);
  TellCopyPut(put, message, problem, outcome, output);
}

// What became of the message put into the copy; one not there is a failure.
void StoreRun::TellCopyPut(run::CopyPut put, const stores::StoredMessage& message,
                           const std::string& problem, MessageOutcome& outcome,
                           WalkOutput& output) const {
  switch (put) {
    case run::CopyPut::InCopy:
      outcome.inCopy = true;
      return;
    case run::CopyPut::Left:
      LeftIfGone(message, outcome, output);
      return;
    case run::CopyPut::NotInCopy:
      output.Err("vantrel-batch: " + Label(message) + ": " + problem + "\n");
      // The message adds nothing to the size of a copy that does not hold it, and its failure
      // marks the folder through the worst status.
      outcome.status = run::Status::NotProcessed;
      outcome.bytesAfter = 0;
      return;
  }
}

// With --replace there are three ends: some attachments kept drops the new file and counts as not
// replaced, an unchanged message drops it and stays done, and a changed one goes on to Replace. In
// the first two the original stays and bytesAfter keeps its size.
void StoreRun::PutNewMessage(const stores::StoredMessage& message, const std::string& newFile,
                             const stores::FileSnapshot& original, bool changed,
                             MessageOutcome& outcome, WalkOutput& output) {
  std::string problem;
  if (replacing_) {
    // As for an mbox file: a message whose attachments were not all detached as asked is
    // not replaced, changed or not.
    if (!changed || outcome.status == run::Status::SomeKept) run::FolderWalk::DropNewFile(newFile);
    if (outcome.status == run::Status::SomeKept) {
      output.Err("vantrel-batch: " + Label(message) + ": not replaced: some " +
                 (options_.restoreFolder.empty() ? "attachments could not be detached"
                                                 : "files could not be put back") +
                 "\n");
      outcome.status = run::Status::NotReplaced;
    } else if (changed) {
      Replace(message, newFile, original, outcome, output);
    }
    return;
  }
  // A message with some attachments kept goes into the copy all the same and keeps that status;
  // only a replacement turns it away.
  const run::CopyPut put = walk_.PutWalked(message, newFile, changed, outcome.bytesAfter, problem);
  TellCopyPut(put, message, problem, outcome, output);
}

void StoreRun::Replace(const stores::StoredMessage& message, const std::string& newFile,
                       const stores::FileSnapshot& original, MessageOutcome& outcome,
                       WalkOutput& output) {
  std::string problem;
  // Size and digest are taken while the file still lies under `newFile`. A digest that cannot be
  // had does not stop the replacement; it is told afterwards.
  const std::int64_t newBytes = SizeOf(newFile);
  const std::optional<stores::FileDigest> placed = stores::DigestOfFile(newFile);
  const stores::MessageReplaced replaced =
      walk_.Replace(message, newFile, original, job_.mailPath, job_.backupPath);
  problem = replaced.problem;
  if (!replaced.replaced) {
    run::FolderWalk::DropNewFile(newFile);
    // A replacement can fail because a mail program took the message away. That is told as left
    // for the next run and not as an error.
    if (LeftIfGone(message, outcome, output)) return;
    output.Err("vantrel-batch: " + Label(message) + ": not replaced: " + problem +
               ". The message is unchanged\n");
    outcome.status = run::Status::NotReplaced;
    return;
  }
  outcome.replaced = true;
  outcome.bytesAfter = newBytes;
  // A problem can come with a replacement that succeeded. It is then a warning, and the status
  // stays as the walk left it.
  if (!problem.empty())
    output.Err("vantrel-batch: " + Label(message) + ": warning: " + problem + "\n");
  // What is put in place, for --restore-backup: it restores only over exactly that.
  const fs::path backupRoot = fs::absolute(job_.backupPath);
  std::string unrecorded = "cannot read " + newFile;
  // Without a digest nothing is recorded and the text set above is the reason told. The two paths
  // are made relative first: a backup file /m/B/cur/1 under the backup folder /m/B is recorded as
  // "cur/1", and the message in the same way below the store. A failure here leaves the message
  // replaced.
  if (!placed ||
      !backup::RecordReplacedMessage(
          backupRoot.string(),
          fs::absolute(replaced.backupPath).lexically_relative(backupRoot).string(),
          {fs::absolute(replaced.path).lexically_relative(fs::absolute(store_.Path())).string(),
           *placed},
          unrecorded))
    output.Err("vantrel-batch: " + Label(message) + ": warning: " + unrecorded +
               "; --restore-backup cannot put this original back\n");
}

// A message no longer under its name is no failure: a mail program moved or deleted it after
// the listing, and the next run finds it where it is now. A copy does not hold it.
bool StoreRun::LeftIfGone(const stores::StoredMessage& message, MessageOutcome& outcome,
                          WalkOutput& output) const {
  if (!stores::MessageGone(message)) return false;
  // What the walk had counted is taken back, so the message shows up in the totals only as left.
  // When the message is still there the outcome is not touched, so callers can ask at any step.
  outcome.left = true;
  outcome.walked = false;
  outcome.status = run::Status::Done;
  outcome.tally = {};
  outcome.signedWithNamedParts = 0;
  outcome.largest.clear();
  // In a copy the message takes no room. Otherwise the folder is reckoned with the size it had at
  // the start.
  if (writing_ && !replacing_)
    outcome.bytesAfter = 0;
  else
    outcome.bytesAfter = outcome.bytesBefore;
  output.Err("vantrel-batch: " + Label(message) +
             ": moved or deleted by a mail program during the run; left for the next run" +
             (writing_ && !replacing_ ? " (the copy does not hold it)" : "") + "\n");
  return true;
}

}  // namespace

std::string CopyThereText(const std::string& copyPath) {
  return "its copy " + copyPath +
         " is there from an earlier run; not processed (remove or rename the copy first)";
}

FileResult RunMailStore(const BatchOptions& options, const std::vector<PlannedDecision>& planned,
                        const FileJob& job, stores::Store* store, WalkOutput& console) {
  // Null stands for a folder that could not be opened any more. The pointer is only borrowed, so
  // the caller keeps the store until the run returns.
  if (!store) {
    console.Err("vantrel-batch: " + job.mailPath + " is no longer a mail folder; not processed\n");
    FileResult result;
    result.statusText = "not processed";
    return result;
  }
  return StoreRun(options, planned, job, *store, console).Run();
}

std::string SyncNotice(const BatchOptions& options, const FileJob& job) {
  // A dry run gets the notice too, worded for what would happen; only a listing goes without. A
  // folder that does not open or shows no sync tool gives an empty text, so the caller can print
  // the result as it is.
  if (options.mode == BatchMode::List || job.kind != stores::StoreKind::Maildir) return "";
  const std::unique_ptr<stores::FolderStore> store = stores::OpenStore(job.mailPath);
  const std::optional<stores::MaildirSync> sync =
      store ? store->KeptInSyncBy() : std::optional<stores::MaildirSync>();
  if (!sync) return "";
  const bool dryRun = options.dryRun;
  std::string text = "vantrel-batch: " + job.mailPath + ": kept in step with an IMAP server by " +
                     stores::SyncToolWithSigns(*sync) + ": ";
  if (options.replace) {
    // The backup keeps the removed attachments, so its place matters: among the synced folders it
    // could be sent to the server again, and the text then adds that warning.
    const bool backupSynced = stores::AmongSyncedFolders(*sync, job.mailPath, job.backupPath);
    text += (dryRun ? "after --replace " : "") + stores::NextSyncText(dryRun) +
            "; only the backup " + job.backupPath + (dryRun ? " would hold" : " then holds") +
            " them" +
            (backupSynced ? ", but it lies among the folders the tool syncs: one that creates "
                            "folders on the server (mbsync's Create Far or Both) uploads it "
                            "there again; give --backup a folder outside them"
                          : "");
  } else if (dryRun) {
    text += "once the copy " + job.copyPath + " is put in place of the folder, " +
            stores::NextSyncText(true) +
            "; only the folder put aside (outside the folders the tool syncs) would hold them; " +
            stores::SyncBeforePlacingText("the copy");
  } else {
    text += "the copy " + job.copyPath +
            " holds its state files and names the changed messages as new ones; once it is put "
            "in place of the folder, " +
            stores::NextSyncText(false) +
            "; only the folder put aside (outside the folders the tool syncs) then holds them; " +
            stores::SyncBeforePlacingText("the copy");
  }
  return text + "\n";
}

// A store walked as a whole has the size of its one file. For the others the message files are
// added up, so two messages of 300 and 700 bytes give 1000 whatever else the folder holds. A store
// that does not open gives 0.
std::int64_t StoreBytes(const FileJob& job) {
  const StoreToWalk opened = OpenToWalk(job.mailPath, job.kind);
  if (opened.walkedWhole) return SizeOf(job.mailPath);
  std::int64_t bytes = 0;
  if (opened.store)
    for (const stores::StoredMessage& message : opened.store->Messages())
      bytes += SizeOf(message.path);
  return bytes;
}

}  // namespace vantrel::batch
