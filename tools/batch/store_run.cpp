#include "store_run.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "dry_run_report.h"
#include "durable_files.h"
#include "end_table.h"
#include "mbox_replace.h"
#include "ordered_output.h"
#include "progress_meter.h"
#include "replaced_record.h"
#include "sha256.h"
#include "store_registry.h"
#include "walked_into_copy.h"

namespace vantrel::batch {

namespace {

namespace fs = std::filesystem;

struct MessageOutcome {
  FileStatus status = FileStatus::Done;
  Tally tally;
  std::int64_t bytesBefore = 0;
  std::int64_t bytesAfter = 0;
  std::int64_t signedWithNamedParts = 0;
  bool walked = false;
  bool replaced = false;
  bool left = false;  // moved or deleted by a mail program meanwhile: for the next run
  bool inCopy = false;
  std::vector<RemovedAttachment> largest;  // a dry run's
};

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

class StoreRun {
 public:
  StoreRun(const BatchOptions& options, const std::vector<PlannedDecision>& planned,
           const FileJob& job, stores::FolderStore& store, WalkOutput& console)
      : options_(options),
        planned_(planned),
        job_(job),
        store_(store),
        console_(console),
        prefix_("vantrel-batch: " + (job.label.empty() ? "" : job.label + ": ")) {
    messageOptions_.quiet = true;
    job_.savedOnce = &savedOnce_;
    job_.givenNames = &givenNames_;
  }

  FileResult Run();

 private:
  struct Counts {
    std::int64_t trashed = 0;
    std::int64_t replaced = 0;
    std::int64_t bytesAfter = 0;
    std::int64_t left = 0;
    std::int64_t inCopy = 0;
  };
  void Say(const std::string& text) { console_.Err(prefix_ + text + "\n"); }
  void SaySummary(const FileResult& result, const Tally& tally, const Counts& counts);
  MessageOutcome RunMessage(const stores::StoredMessage& message, std::int64_t before,
                            WalkOutput& output);
  bool LeftIfGone(const stores::StoredMessage& message, MessageOutcome& outcome,
                  WalkOutput& output) const;
  void PutNewMessage(const stores::StoredMessage& message, const std::string& newFile,
                     const stores::FileSnapshot& original, bool changed, MessageOutcome& outcome,
                     WalkOutput& output);
  void Replace(const stores::StoredMessage& message, const std::string& newFile,
               const stores::FileSnapshot& original, MessageOutcome& outcome, WalkOutput& output);
  bool MoveIndexOnce(std::string& problem);
  void FlushCopy(const std::vector<stores::StoredMessage>& messages);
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
  WalkOutput& console_;
  std::string prefix_;
  bool listing_ = options_.mode == BatchMode::List;
  // A dry run walks and decides as the run would, and writes nothing: no copy, no
  // replacement, not even the rest of an earlier run.
  bool dryRun_ = options_.dryRun && !listing_;
  bool writing_ = !listing_ && !dryRun_;
  bool replacing_ = options_.replace && writing_;
  std::mutex indexMutex_;
  bool indexMoved_ = false;
  std::string indexBackup_;
};

FileResult StoreRun::Run() {
  FileResult result;
  if (replacing_) {
    std::string problem;
    if (!stores::NoLinkBelow(job_.backupRoot, job_.backupPath, problem) ||
        !stores::NoLinkBelow(store_.Path(),
                             fs::path(store_.ScratchPath(store_.Path())).parent_path(), problem)) {
      Say(problem + "; not processed");
      result.statusText = "not processed";
      return result;
    }
    const std::string note = store_.FinishEarlierRun(job_.backupPath);
    if (!note.empty()) Say(note);
  }
  const std::vector<stores::StoredMessage> messages = store_.Messages();
  for (const std::string& skipped : store_.NotMessages()) Say(skipped);
  if (writing_ && !replacing_) {
    std::string problem;
    if (!store_.CreateCopy(job_.copyPath, problem)) {
      Say(problem + "; not processed");
      result.statusText = "not processed";
      return result;
    }
  }
  // Numbers through the folder, as the same messages in one mbox file would have them.
  std::vector<std::int64_t> before(messages.size());
  std::int64_t walkedSoFar = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    before[i] = walkedSoFar;
    if (!messages[i].trashed) ++walkedSoFar;
  }

  OrderedOutput output(console_, messages.size());
  std::vector<MessageOutcome> outcomes(messages.size());
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < messages.size();) {
      outcomes[i] = RunMessage(messages[i], before[i], output.Slot(i));
      output.Done(i, outcomes[i].bytesBefore);
    }
  };
  const std::size_t threads =
      std::max<std::size_t>(1, std::min<std::size_t>(job_.messageJobs, messages.size()));
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& thread : pool) thread.join();
  if (replacing_) store_.EndReplacing();
  if (writing_ && !replacing_) FlushCopy(messages);

  Tally tally;
  std::int64_t trashed = 0;
  std::int64_t replaced = 0;
  std::int64_t bytesAfter = 0;
  std::int64_t left = 0;
  std::int64_t inCopy = 0;
  result.status = FileStatus::Done;
  for (const MessageOutcome& o : outcomes) {
    result.status = std::max(result.status, o.status);
    result.bytesBefore += o.bytesBefore;
    bytesAfter += o.bytesAfter;
    if (o.walked) ++result.messages;
    if (o.left) ++left;
    if (o.inCopy) ++inCopy;
    if (!o.walked && !o.left && o.status == FileStatus::Done) ++trashed;
    if (o.replaced) ++replaced;
    result.signedWithNamedParts += o.signedWithNamedParts;
    tally.attachments += o.tally.attachments;
    tally.kept += o.tally.kept;
    tally.deleted += o.tally.deleted;
    tally.detached += o.tally.detached;
    tally.notDetached += o.tally.notDetached;
    for (const RemovedAttachment& a : o.largest) KeepIfLargest(result.largest, a);
  }
  result.removed = tally.deleted + tally.detached;
  result.identicalFiles = savedOnce_.Count();
  result.identicalBytes = savedOnce_.Bytes();
  if (!listing_) result.bytesAfter = bytesAfter;
  result.replaced = replaced > 0;
  if (result.replaced) result.backupPath = job_.backupPath;
  static constexpr const char* kStatusTexts[] = {"done", "done, some kept", "not replaced",
                                                 "failed"};
  result.statusText = kStatusTexts[static_cast<int>(result.status)];
  if (replacing_ && result.status == FileStatus::Done)
    result.statusText = replaced > 0 ? "replaced" : "done, none changed";
  if (left > 0 && result.status == FileStatus::Done)
    result.statusText += ", " + std::to_string(left) + " left for the next run";

  if (!options_.quiet) SaySummary(result, tally, {trashed, replaced, bytesAfter, left, inCopy});
  return result;
}

void StoreRun::SaySummary(const FileResult& result, const Tally& tally, const Counts& counts) {
  const auto [trashed, replaced, bytesAfter, left, inCopy] = counts;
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
        replaced == 0 ? "no message replaced"
                      : std::to_string(replaced) + " messages replaced, their originals in " +
                            job_.backupPath +
                            (indexBackup_.empty()
                                 ? ""
                                 : "; the index " + indexBackup_ + " (Thunderbird rebuilds it)");
    Say(folder + ", now " + HumanBytes(static_cast<double>(bytesAfter)) + " (" +
        std::to_string(bytesAfter) + " bytes): " + what);
  } else if (inCopy == 0) {
    Say(folder + ", the copy " + job_.copyPath + " holds no message");
  } else {
    const std::int64_t missing = result.messages + trashed - inCopy;
    Say(folder + ", copy " + HumanBytes(static_cast<double>(bytesAfter)) + " (" +
        std::to_string(bytesAfter) + " bytes): " + job_.copyPath +
        (missing > 0 ? "; " + std::to_string(missing) + " messages are not in it" : ""));
  }
  if (tally.notDetached > 0)
    Say(std::to_string(tally.notDetached) + " attachments could not be detached and were kept");
  if (result.identicalFiles > 0) Say(IdenticalFilesNote(result));
}

MessageOutcome StoreRun::RunMessage(const stores::StoredMessage& message, std::int64_t before,
                                    WalkOutput& output) {
  MessageOutcome outcome;
  const stores::FileSnapshot original = stores::SnapshotOf(message.path);
  outcome.bytesBefore = outcome.bytesAfter = std::max<std::int64_t>(0, original.size);
  const std::string label = Label(message);
  auto say = [&](const std::string& text) {
    output.Err("vantrel-batch: " + label + ": " + text + "\n");
  };
  if (LeftIfGone(message, outcome, output)) return outcome;
  if (message.trashed) {
    std::string problem;
    if (!writing_ || replacing_) return outcome;
    outcome.inCopy = store_.PutIntoCopy(message, job_.copyPath, "", problem);
    if (!outcome.inCopy && !LeftIfGone(message, outcome, output)) {
      say(problem);
      outcome.status = FileStatus::NotProcessed;
      outcome.bytesAfter = 0;
    }
    return outcome;
  }
  DeliverForTest(store_.Path());

  // The new message is written in the scratch place, on the file system it goes to, under a
  // name no mail program takes for a message.
  const std::string scratch =
      writing_ ? store_.ScratchPath(replacing_ ? store_.Path() : job_.copyPath) : "";
  Walked walked =
      WalkMailFile(messageOptions_, planned_, job_,
                   {message.path, true, before, label, scratch, message.identity,
                    (message.subfolder.empty() ? "" : message.subfolder + "/") + message.name},
                   output);
  MoveForTest(store_.Path());
  std::error_code ec;
  outcome.walked = true;
  outcome.tally = walked.tally;
  outcome.signedWithNamedParts = walked.result.signedWithNamedParts;
  outcome.status = walked.result.status;
  if (!writing_ && walked.result.status == FileStatus::NotProcessed &&
      LeftIfGone(message, outcome, output))
    return outcome;
  if (listing_) return outcome;
  if (dryRun_) {
    // As the run: a message not walked to its end stays as it was, and so does one not
    // replaced because some of its attachments could not be detached.
    const bool staysAsItWas = walked.result.status == FileStatus::NotProcessed ||
                              (options_.replace && walked.result.status == FileStatus::SomeKept);
    if (!staysAsItWas && walked.result.bytesAfter >= 0)
      outcome.bytesAfter = walked.result.bytesAfter;
    outcome.largest = std::move(walked.result.largest);
    return outcome;
  }

  const std::string& newFile = walked.newFilePath;
  if (walked.result.status == FileStatus::NotProcessed) {
    fs::remove(newFile, ec);
    if (LeftIfGone(message, outcome, output)) return outcome;
    std::string problem;
    // The copy holds every message: this one as it was.
    if (!replacing_) {
      outcome.inCopy = store_.PutIntoCopy(message, job_.copyPath, "", problem);
      if (!outcome.inCopy) {
        say(problem);
        outcome.bytesAfter = 0;
      }
    }
    say(replacing_ ? "not processed; the message is as it was"
                   : "not processed; its copy is the message as it was");
    return outcome;
  }
  const bool changed = walked.result.removed > 0 || walked.result.bytesAfter != original.size;
  PutNewMessage(message, newFile, original, changed, outcome, output);
  return outcome;
}

void StoreRun::PutNewMessage(const stores::StoredMessage& message, const std::string& newFile,
                             const stores::FileSnapshot& original, bool changed,
                             MessageOutcome& outcome, WalkOutput& output) {
  std::error_code ec;
  std::string problem;
  if (replacing_) {
    if (!changed) fs::remove(newFile, ec);
    // As for an mbox file: a message whose attachments were not all detached as asked is
    // not replaced, changed or not.
    if (outcome.status == FileStatus::SomeKept) {
      fs::remove(newFile, ec);
      output.Err("vantrel-batch: " + Label(message) + ": not replaced: some " +
                 (options_.restoreFolder.empty() ? "attachments could not be detached"
                                                 : "files could not be put back") +
                 "\n");
      outcome.status = FileStatus::NotReplaced;
    } else if (changed) {
      Replace(message, newFile, original, outcome, output);
    }
    return;
  }
  outcome.inCopy = stores::PutWalkedIntoCopy(store_, message, job_.copyPath, newFile, changed,
                                             outcome.bytesAfter, problem);
  if (!outcome.inCopy && !LeftIfGone(message, outcome, output)) {
    output.Err("vantrel-batch: " + Label(message) + ": " + problem + "\n");
    outcome.status = FileStatus::NotProcessed;
    outcome.bytesAfter = 0;
  }
}

void StoreRun::Replace(const stores::StoredMessage& message, const std::string& newFile,
                       const stores::FileSnapshot& original, MessageOutcome& outcome,
                       WalkOutput& output) {
  std::string problem;
  const std::int64_t newBytes = SizeOf(newFile);
  stores::MessageReplaced replaced;
  const std::optional<stores::FileDigest> placed = stores::DigestOfFile(newFile);
  if (MoveIndexOnce(problem)) {
    replaced = store_.Replace(message, newFile, original, job_.backupPath);
    problem = replaced.problem;
  }
  std::error_code ec;
  if (!replaced.replaced) {
    fs::remove(newFile, ec);
    if (LeftIfGone(message, outcome, output)) return;
    output.Err("vantrel-batch: " + Label(message) + ": not replaced: " + problem +
               ". The message is unchanged\n");
    outcome.status = FileStatus::NotReplaced;
    return;
  }
  outcome.replaced = true;
  outcome.bytesAfter = newBytes;
  if (!problem.empty())
    output.Err("vantrel-batch: " + Label(message) + ": warning: " + problem + "\n");
  // What is put in place, for --restore-backup: it restores only over exactly that.
  const fs::path backupRoot = fs::absolute(job_.backupPath);
  std::string unrecorded = "cannot read " + newFile;
  if (!placed ||
      !RecordReplacedMessage(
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
  outcome.left = true;
  outcome.walked = false;
  outcome.status = FileStatus::Done;
  outcome.tally = {};
  outcome.signedWithNamedParts = 0;
  outcome.largest.clear();
  if (writing_ && !replacing_)
    outcome.bytesAfter = 0;
  else
    outcome.bytesAfter = outcome.bytesBefore;
  output.Err("vantrel-batch: " + Label(message) +
             ": moved or deleted by a mail program during the run; left for the next run" +
             (writing_ && !replacing_ ? " (the copy does not hold it)" : "") + "\n");
  return true;
}

// The copy's folders on the disk, once for all the messages put in them (each new message
// was flushed as it was put there).
void StoreRun::FlushCopy(const std::vector<stores::StoredMessage>& messages) {
  for (const std::string& problem : stores::SyncCopyFolders(job_.copyPath, messages))
    Say("warning: " + problem);
}

// A Thunderbird index beside the folder names its messages' files: it goes into the backup
// before the first message takes a new name, and Thunderbird rebuilds it.
bool StoreRun::MoveIndexOnce(std::string& problem) {
  const std::lock_guard<std::mutex> lock(indexMutex_);
  if (indexMoved_) return true;
  const std::string index = stores::IndexPathOf(job_.mailPath);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(index, ec))) {
    const std::string wanted = stores::IndexPathOf(job_.backupPath);
    if (!stores::CreateFoldersDurably(fs::path(wanted).parent_path(), problem) ||
        !stores::MoveIntoBackup(index, wanted, problem))
      return false;
    indexBackup_ = wanted;
  }
  indexMoved_ = true;
  return true;
}

}  // namespace

FileResult RunMailStore(const BatchOptions& options, const std::vector<PlannedDecision>& planned,
                        const FileJob& job, WalkOutput& console) {
  const std::unique_ptr<stores::FolderStore> store = stores::OpenStore(job.mailPath);
  if (!store) {
    console.Err("vantrel-batch: " + job.mailPath + " is no longer a mail folder; not processed\n");
    FileResult result;
    result.statusText = "not processed";
    return result;
  }
  return StoreRun(options, planned, job, *store, console).Run();
}

std::string SyncNotice(const BatchOptions& options, const FileJob& job) {
  if (options.mode == BatchMode::List || job.kind != stores::StoreKind::Maildir) return "";
  const std::unique_ptr<stores::FolderStore> store = stores::OpenStore(job.mailPath);
  const std::optional<stores::MaildirSync> sync =
      store ? store->KeptInSyncBy() : std::optional<stores::MaildirSync>();
  if (!sync) return "";
  const bool dryRun = options.dryRun;
  std::string text = "vantrel-batch: " + job.mailPath + ": kept in step with an IMAP server by " +
                     stores::SyncToolWithSigns(*sync) + ": ";
  if (options.replace) {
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

std::int64_t StoreBytes(const FileJob& job) {
  if (job.kind == stores::StoreKind::MboxFile) return SizeOf(job.mailPath);
  const std::unique_ptr<stores::FolderStore> store = stores::OpenStore(job.mailPath);
  std::int64_t bytes = 0;
  if (store)
    for (const stores::StoredMessage& message : store->Messages()) bytes += SizeOf(message.path);
  return bytes;
}

}  // namespace vantrel::batch
