/*
 * Runs the batch over mail folders on IMAP servers. The addresses are parsed and checked first,
 * then a set of callbacks is filled in that the IMAP run calls to choose messages, print rows and
 * rewrite what it downloads. A downloaded message is walked in memory through RunMailFile, the
 * same path a mail file takes, and its new bytes go back to the IMAP run. The callbacks hold
 * references to locals of RunImapAddresses, so they are good only until it returns. Those locals
 * include the output lock and what the walks share; the totals in them are read after the last
 * address has run.
 */
#include "imap_batch.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "batch_console.h"
#include "batch_run.h"
#include "child_tnef_reader.h"
#include "decision_plan.h"
#include "dry_run_report.h"
#include "end_table.h"
#include "file_run.h"
#include "imap_run.h"
#include "list_row.h"
#include "local_clock.h"
#include "mail_files.h"
#include "message_filter.h"
#include "processing_run.h"
#include "progress_meter.h"
#include "run_record.h"

namespace vantrel::batch {

namespace {

// What the walk of a downloaded message calls the mail it walks: it has no file.
constexpr const char* kDownloadedName = "message";

// The order here has to match the cells ListRowText is given below. The folder column is not part
// of it: it is put in front when the rows need it.
constexpr const char* kListColumns =
    "message\tdate\tsender\trecipient\tsubject\tname\tmail_kb\tfile_kb\tencoding\tforwarded\n";

// The file run of a mail file that holds one downloaded message.
FileResult RunOneMessage(const BatchOptions& options, FileJob job) {
  // The caller's options are shared by the walks, so the changes go into a copy. Replacing is
  // switched off because there is no mail file to swap: the new message goes to the bytes
  // job.server.newBytes points at, if it is set.
  BatchOptions one = options;
  one.quiet = true;
  one.replace = false;
  job.server.oneMessage = true;
  BatchConsole console({0}, false);
  FileConsole fileConsole(console, 0);
  console.Started(0, "message");
  const FileResult result = RunMailFile(one, {}, job, fileConsole);
  console.Done(0);
  return result;
}

// What a dry run found per folder, for its report; shared by the connections.
class DryRunFindings {
 public:
  // Takes the list by value so that its entries can be moved into the folder's own. The lock
  // covers the lookup as well as the insertions, since a new folder changes the map itself.
  void Add(const std::string& folder, std::vector<RemovedAttachment> largest) {
    const std::lock_guard lock(mutex_);
    std::vector<RemovedAttachment>& kept = largest_[folder];
    for (RemovedAttachment& a : largest) {
      // The walk knew its mail only by a placeholder name, so the folder is put in for the report
      // to show.
      a.mailPath = folder;
      KeepIfLargest(kept, std::move(a));
    }
  }
  // Presents folders as if they were mail files, so that DryRunReport serves both. Jobs and
  // results are filled in step: entry i of one belongs to entry i of the other. It reads the map
  // without the lock, so call it only when no walk can still add to it.
  std::string Report(const std::vector<imap::FolderResult>& folders) const {
    std::vector<FileJob> jobs;
    std::vector<FileResult> results;
    for (const imap::FolderResult& f : folders) {
      FileJob job;
      job.mailPath = f.label;
      jobs.push_back(job);
      FileResult r;
      r.messages = f.messages;
      r.removed = f.removed;
      r.bytesBefore = f.bytesBefore;
      // A folder that could not be read is told by its status, as a mail file is.
      r.bytesAfter =
          f.status == run::Status::Done || f.status == run::Status::SomeKept ? f.bytesAfter : -1;
      r.statusText = f.statusText;
      // Found only when the label is spelled exactly as the folder name given to Add; otherwise
      // the folder is reported with its counts but no largest attachments.
      if (const auto found = largest_.find(f.label); found != largest_.end())
        r.largest = found->second;
      results.push_back(std::move(r));
    }
    return DryRunReport(jobs, results);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<RemovedAttachment>> largest_;
};

// What the walks of a run's downloaded messages share.
struct SharedByWalks {
  IdenticalFiles savedOnce;
  GivenNames givenNames;
  DryRunFindings findings;
};

// A walkTime of 0 means a first walk, which counts for the run; another value repeats an earlier
// walk and must leave no trace in what the run shares. The message's bytes are only viewed, so
// they must stay in place until this returns.
imap::MessageRewrite WalkDownloadedMessage(const BatchOptions& options, std::string_view message,
                                           const std::string& detachFolder, std::int64_t number,
                                           SharedByWalks& shared, const std::string& folder,
                                           std::int64_t walkTime,
                                           const imap::ServerMessage& server) {
  FileJob job;
  job.server.origin.store = "imap";
  job.server.origin.storePath = folder;
  job.server.origin.folder = server.folder;
  job.server.origin.imapUid = server.uid;
  job.server.origin.imapUidValidity = server.uidValidity;
  job.mailPath = kDownloadedName;
  job.server.mailBytes = message;
  imap::MessageRewrite rewrite;
  // The walk writes straight into the rewrite that is returned, which therefore has to be declared
  // before the job is run and outlive it.
  job.server.newBytes = &rewrite.newMessage;
  job.detachFolder = detachFolder;
  job.server.number = number;
  // A walk repeated to recognise an earlier run's new message saves into a scratch folder:
  // what it saves is no file of this run's --save-once.
  IdenticalFiles own;
  job.shared.savedOnce = walkTime != 0 ? &own : &shared.savedOnce;
  // The time used is handed back in rewrite.walkTime. A first walk at clock 1000 returns 1000, and
  // a later call with walkTime 1000 gives its placeholder parts that same time, so that they can
  // come out alike.
  job.server.placeholderTime = walkTime != 0 ? walkTime : LocalSecondsNow();
  job.shared.givenNames = walkTime != 0 ? nullptr : &shared.givenNames;
  job.server.writesManifest = walkTime == 0;
  FileResult result = RunOneMessage(options, job);
  rewrite.walkTime = job.server.placeholderTime;
  // A walk that kept some attachments still counts as completed; someKept tells the two apart.
  // newBytes is -1 when the walk made no new message.
  rewrite.completed = result.status != run::Status::NotProcessed;
  rewrite.removed = result.removed;
  rewrite.someKept = result.status == run::Status::SomeKept;
  rewrite.newBytes = result.bytesAfter;
  if (options.dryRun) shared.findings.Add(folder, std::move(result.largest));
  return rewrite;
}

// What shapes the walk of a message the run has chosen: the message filters (date, sender,
// recipient) only choose messages, so a rerun with another --older-than still knows the
// copies of an earlier one.
std::string WalkOptionsText(const BatchOptions& o) {
  // An option that is not set adds nothing: a 500 KB limit with keep-inline gives "mode=N
  // larger=500 keep-inline". A new option that changes what a walk produces belongs here too,
  // added only when set so that texts of runs without it stay the same. The mode is written as its
  // number, so reordering BatchMode changes the text.
  std::string text = "mode=" + std::to_string(static_cast<int>(o.mode));
  if (o.largerThanKB) text += " larger=" + std::to_string(*o.largerThanKB);
  for (const std::string& e : o.lastExtensions) text += " ext=" + e;
  if (!o.decisionsFile.empty()) text += " decisions=" + o.decisionsFile;
  if (!o.detachFolder.empty()) text += " detach=" + o.detachFolder;
  if (o.saveOnce) text += " save-once";
  if (o.thunderbirdParts) text += " thunderbird";
  if (o.keepInline) text += " keep-inline";
  return text;
}

// The dated backup folders of the older layout in the current folder.
std::vector<std::string> EarlierBackupFolders(const std::string& backupFolder) {
  // The folder given by option comes back along with the dated ones, and the sort decides its
  // place among them. When the current folder cannot be opened for listing, the loop has nothing
  // to go through and only the given folder is returned.
  std::vector<std::string> out;
  if (!backupFolder.empty()) out.push_back(backupFolder);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(kBackupFolderPrefix) && entry.is_directory(ec)) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The first row holds the headings, so a column added there needs its cell in the rows below, at
// the same position.
std::string FolderTable(const std::vector<imap::FolderResult>& results) {
  std::vector<EndTableRow> rows{
      {"folder", "messages", "rewritten", "bytes before", "bytes after", "status"}};
  for (const imap::FolderResult& r : results) {
    rows.push_back({r.label, std::to_string(r.messages), std::to_string(r.rewritten),
                    std::to_string(r.bytesBefore), std::to_string(r.bytesAfter), r.statusText});
  }
  return AlignedTable(rows);
}

}  // namespace

// Passes on the sources as given, without choosing between them. The check of each address and the
// connections both use it, so they judge the same set.
imap::CredentialSources Credentials(const BatchOptions& o) {
  imap::CredentialSources sources;
  sources.passwordCommand = o.passwordCommand;
  sources.oauth2TokenCommand = o.oauth2TokenCommand;
  sources.adminUser = o.adminUser;
  sources.adminPasswordFile = o.adminPasswordFile;
  sources.adminPasswordCommand = o.adminPasswordCommand;
  sources.given = o.accountSecret;
  return sources;
}

std::string StateFolder() {
  return imap::DefaultStateFolder();
}

// With withHeader false no header row is printed and the rows name their folder. A bad address
// returns the usage status before any server is contacted; otherwise the status is drawn from the
// results of the folders.
int RunImapAddresses(const BatchOptions& options, const std::vector<std::string>& addresses,
                     bool withHeader) {
#ifdef SIGPIPE
  // A server that goes away makes a write to its connection fail with EPIPE, which the run
  // tells and ends the folder on; the signal would end the whole tool at once, without its
  // end table.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  std::vector<imap::ImapAddress> parsed;
  // The whole list is checked before the first address is run, so a mistake in the last one does
  // not leave the earlier mailboxes already rewritten.
  for (const std::string& text : addresses) {
    std::string error;
    const std::optional<imap::ImapAddress> address = imap::ParseImapAddress(text, error);
    if (!address) {
      // The text is shown as typed by the user and may hold a password, which must not reach the
      // terminal or a log.
      std::fprintf(stderr, "vantrel-batch: %s: %s\n", imap::WithoutPassword(text).c_str(),
                   error.c_str());
      return kExitUsage;
    }
    if (const std::string mismatch = imap::AdminLoginMismatch(Credentials(options), address->user);
        !mismatch.empty()) {
      std::fprintf(stderr, "vantrel-batch: %s: %s\n", imap::DisplayName(*address).c_str(),
                   mismatch.c_str());
      return kExitUsage;
    }
    parsed.push_back(*address);
  }
  const AttachmentFilter filter = FilterOf(options);
  const bool removing = options.mode == BatchMode::Delete || options.mode == BatchMode::Detach;
  // Guards standard output, the header flag and the progress meter together. It is not recursive,
  // so a callback holding it must not call another that takes it.
  std::mutex output;
  imap::ImapRunOptions run;
  run.listOnly = options.mode == BatchMode::List;
  run.matches = [&](const std::string& name, std::int64_t kb) { return filter.Matches(name, kb); };
  // In modes other than delete and detach this is false for any attachment. Otherwise the filter
  // must match and also agree to take the attachment whole, which can depend on whether it was
  // walked into.
  run.removes = [&](const std::string& name, std::int64_t kb, bool walkedInto) {
    return removing && filter.Matches(name, kb) && filter.TakesWhole(name, walkedInto);
  };
  run.tnefFiles = tnef::MakeTnefReader();
  // Rows of several folders, or beside mail files, say where they come from.
  const bool folderColumn =
      !withHeader || parsed.size() > 1 ||
      std::any_of(parsed.begin(), parsed.end(), [](const auto& a) { return a.withSubfolders; });
  const std::string header = (folderColumn ? "folder\t" : "") + std::string(kListColumns);
  // Starting as true when no header is wanted keeps the printing code to a single test.
  bool headerPrinted = !withHeader;
  // The header is tested and printed under the same lock as the row, so two connections cannot
  // both print it, nor a row come before it.
  run.listRow = [&](const imap::ListedAttachment& a) {
    const std::lock_guard lock(output);
    if (!headerPrinted) std::fputs(header.c_str(), stdout);
    headerPrinted = true;
    std::fputs(ListRowText({folderColumn ? a.folder : std::string(),
                            a.message,
                            {a.date, a.sender, a.recipient, a.subject},
                            a.name,
                            std::to_string(a.mailKB),
                            std::to_string(a.fileKB),
                            a.isBase64,
                            a.forwarded})
                   .c_str(),
               stdout);
  };
  // Gathers the rows of one downloaded message instead of printing them, so it needs no output
  // lock. The job is given no header text, since the header is left to listText.
  run.listDownloaded = [&](std::string_view message, std::int64_t number,
                           const std::string& folder) {
    imap::ListedRows rows;
    FileJob job;
    job.mailPath = kDownloadedName;
    job.server.mailBytes = message;
    job.server.number = number;
    job.list.fileColumn = folderColumn;
    job.list.label = folder;
    job.list.rowSink = [&rows](const std::string& row) { rows.push_back(row); };
    RunOneMessage(options, job);
    return rows;
  };
  run.listText = [&](const std::string& row) {
    const std::lock_guard lock(output);
    if (!headerPrinted) std::fputs(header.c_str(), stdout);
    headerPrinted = true;
    std::fputs(row.c_str(), stdout);
  };
  // One instance serves all the addresses, so an attachment found in two accounts can be
  // recognised as identical.
  SharedByWalks shared;
  run.rewrite = [&](std::string_view message, const std::string& detachFolder,
                    const std::string& folder, std::int64_t number, std::int64_t walkTime,
                    const imap::ServerMessage& server) {
    return WalkDownloadedMessage(options, message, detachFolder, number, shared, folder, walkTime,
                                 server);
  };
  run.walkOptions = WalkOptionsText(options);
  const MessageFilter messageFilter(options);
  run.selects = [&](const imap::MessageDisplay& d) {
    return messageFilter.Selects({d.date, d.sender, d.recipient});
  };
  run.dryRun = options.dryRun;
  imap::ProgressCounts counts;
  ProgressMeter meter(!options.quiet);
  run.progress = &counts;
  run.onProgress = [&] {
    const std::lock_guard lock(output);
    if (!meter.Due()) return;
    meter.ShowLine(std::to_string(counts.folders) + " folders, " + std::to_string(counts.scanned) +
                   " scanned, " + std::to_string(counts.downloaded) + " downloaded, " +
                   std::to_string(counts.rewritten) + " rewritten, " +
                   HumanBytes(static_cast<double>(counts.bytesFreed)) + " freed");
  };
  // The progress line is ended and the waiting rows are flushed first, so that on a shared
  // terminal the message stands on its own line, after the rows printed before it.
  run.say = [&](const std::string& text) {
    const std::lock_guard lock(output);
    meter.Finish();
    std::fflush(stdout);
    std::fprintf(stderr, "vantrel-batch: %s\n", text.c_str());
  };
  run.connect.caFile = options.caFile;
  run.connect.credentials = Credentials(options);
  run.stateRoot = StateFolder();
  // Without a backup folder given, backups go under the state folder.
  run.backupRoot = options.backupFolder.empty() ? run.stateRoot : options.backupFolder;
  run.earlierBackupRoots = EarlierBackupFolders(options.backupFolder);
  run.waitForLock = options.waitForLock;
  // Left empty outside detach mode, even if a detach folder was given.
  run.detachRoot = options.mode == BatchMode::Detach ? options.detachFolder : std::string();
  run.expunge = options.expunge;
  // Zero or a negative number of jobs becomes one.
  run.jobs = options.jobs > 0 ? options.jobs : 1;
  if (options.throttleWaitSeconds)
    run.throttle.total = std::chrono::seconds(*options.throttleWaitSeconds);

  std::vector<imap::FolderResult> results;
  for (const imap::ImapAddress& address : parsed) {
    for (imap::FolderResult& r : imap::RunImapAddress(address, run))
      results.push_back(std::move(r));
  }
  meter.Finish();
  // A listing that found nothing still prints its header, so the output has its columns even when
  // empty.
  if (run.listOnly && !headerPrinted) std::fputs(header.c_str(), stdout);
  std::fflush(stdout);
  const int status = ExitStatusOfFolders(results);
  RecordFolders(options.record, results);
  // The dry run's report is the result asked for and goes to standard output; the table after a
  // real run goes to standard error, away from it.
  if (run.dryRun) {
    std::fputs(shared.findings.Report(results).c_str(), stdout);
  } else if (!options.quiet && !run.listOnly) {
    std::fputs(FolderTable(results).c_str(), stderr);
    // Serves only to carry the two totals to the note. Repeated walks are not in them, since those
    // compare against a list of their own.
    FileResult identical;
    identical.identicalFiles = shared.savedOnce.Count();
    identical.identicalBytes = shared.savedOnce.Bytes();
    if (identical.identicalFiles > 0)
      std::fprintf(stderr, "vantrel-batch: %s\n", IdenticalFilesNote(identical).c_str());
  }
  return status;
}

}  // namespace vantrel::batch
