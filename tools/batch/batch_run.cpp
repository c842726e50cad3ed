#include "batch_run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "batch_console.h"
#include "decision_plan.h"
#include "dry_run_report.h"
#include "durable_files.h"
#include "end_table.h"
#include "file_run.h"
#include "imap_address.h"
#include "imap_batch.h"
#include "mail_files.h"
#include "mailbox_lock.h"
#include "owner_run.h"
#include "platform.h"
#include "processing_run.h"
#include "profile_lock.h"
#include "restore_on_server.h"
#include "restore_run.h"
#include "run_record.h"
#include "side_by_side.h"
#include "store_registry.h"
#include "store_run.h"
#include "store_tree.h"

namespace vantrel::batch {

namespace {

namespace fs = std::filesystem;

constexpr const char* kListColumns =
    "message\tdate\tsender\trecipient\tsubject\tname\tmail_kb\tfile_kb\tencoding\tforwarded\n";

// With --replace, every profile the files are in must be closed.
bool ProfilesClosed(const std::vector<MailFileEntry>& files) {
  std::set<std::string> checked;
  bool closed = true;
  for (const MailFileEntry& file : files) {
    const std::optional<std::string> profile = backup::ProfileFolderOf(file.path);
    if (!profile || !checked.insert(*profile).second) continue;
    std::string holder;
    if (!backup::ProfileInUse(*profile, holder)) continue;
    std::fprintf(stderr,
                 "vantrel-batch: the Thunderbird profile %s is in use by %s. Close Thunderbird "
                 "first, then run again. Nothing was processed. (Without --replace the mail "
                 "files are only read.)\n",
                 profile->c_str(), holder.c_str());
    closed = false;
  }
  return closed;
}

// A Maildir's cur/, new/ or tmp/ given for the Maildir.
std::string PartOfAStoreHint(const std::string& folder) {
  const std::string store = stores::MaildirOfPart(folder);
  if (store.empty()) return "";
  return " (it is part of the Maildir " + store + ": give that folder)";
}

// A folder store's copy is made anew by each run without --replace; one that is there
// already may be the user's to look at, and is not overwritten.
std::string StoreRefusal(const BatchOptions& options, const MailFileEntry& store) {
  if (options.mode == BatchMode::List || options.replace) return "";
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(store.copyPath, ec))) return "";
  return CopyThereText(store.copyPath);
}

// The jobs of the run, one per mail file, with the reasons some of them cannot run.
std::vector<FileJob> PlanJobs(const BatchOptions& options, const FoundMailFiles& found,
                              bool several) {
  const std::string backupName = TodaysBackupFolderName();
  std::vector<FileJob> jobs;
  std::set<std::string> mailFiles;
  for (const MailFileEntry& file : found.files) mailFiles.insert(FileKey(file.path));
  std::map<std::string, std::string> newFileOwners;
  std::set<std::string> detachFolders;
  for (const MailFileEntry& file : found.files) {
    FileJob job;
    job.mailPath = file.path;
    job.label = several ? file.path : "";
    job.list.fileColumn = several;
    if (!several && options.mode == BatchMode::List) job.list.header = kListColumns;
    if (options.mode == BatchMode::Detach) {
      job.detachFolder = options.detachFolder;
      if (several) {
        // Names from different mail files must never meet in one folder.
        const fs::path wanted = fs::path(options.detachFolder) / file.relative;
        fs::path folder = wanted;
        for (int n = 2; !detachFolders.insert(folder.lexically_normal().string()).second; ++n)
          folder = wanted.parent_path() / stores::NumberedName(wanted.filename().string(), n);
        job.detachFolder = folder.string();
      }
    }
    const fs::path backupRoot = options.backupFolder.empty()
                                    ? fs::path(file.baseFolder) / backupName
                                    : fs::path(options.backupFolder);
    job.backupPath = (backupRoot / file.fromBase).string();
    job.backupRoot = options.backupFolder.empty() ? file.baseFolder : options.backupFolder;

    job.kind = file.kind;
    job.copyPath = file.copyPath;
    if (!OpenToWalk(file.path, file.kind).walkedWhole) {
      job.refusal = StoreRefusal(options, file);
    } else if (options.mode != BatchMode::List) {
      const std::string newFile = FileKey(NewFilePathFor(file.path));
      const auto [owner, first] = newFileOwners.emplace(newFile, file.path);
      if (!first) {
        job.refusal = "its new file " + NewFilePathFor(file.path) + " would be that of " +
                      owner->second + "; not processed (rename one of them)";
      } else if (newFile != FileKey(file.path) && mailFiles.count(newFile) != 0) {
        job.refusal = "its new file " + NewFilePathFor(file.path) +
                      " is one of the mail files of this run; not processed";
      }
    }
    jobs.push_back(std::move(job));
  }
  for (FileJob& outer : jobs) {
    if (outer.copyPath.empty()) continue;
    const std::string inside = (fs::path(outer.copyPath) / "").string();
    if (std::any_of(jobs.begin(), jobs.end(),
                    [&](const FileJob& job) { return job.copyPath.starts_with(inside); }))
      outer.copyMaking = run::CopyMaking::Shared;
  }
  return jobs;
}

// The result is at least 1, also for no files or when hardware_concurrency reports 0 for unknown.
// With --jobs 8 and 3 files it gives 3, with 8 and 20 it gives 8.
int JobCount(const BatchOptions& options, std::size_t files) {
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t wanted = options.jobs > 0 ? static_cast<std::size_t>(options.jobs) : processors;
  return static_cast<int>(std::max<std::size_t>(1, std::min(wanted, files)));
}

std::vector<FileResult> RunAll(const BatchOptions& options,
                               const std::vector<PlannedDecision>& planned,
                               const std::vector<FileJob>& jobs, BatchConsole& console) {
  const int threads = JobCount(options, jobs.size());
  // The administrator's run over users' stores: a process per store, as its owner.
  if (RunsOverOthersStores(jobs)) return RunAllAsOwners(options, planned, jobs, threads, console);
  std::vector<FileResult> results(jobs.size());
  run::ForEachSideBySide(jobs.size(), static_cast<std::size_t>(threads), [&](std::size_t i) {
    console.Started(i, fs::path(jobs[i].mailPath).filename().string());
    FileConsole fileConsole(console, i);
    results[i] = RunMailFile(options, planned, jobs[i], fileConsole);
    console.Done(i);
  });
  return results;
}

}  // namespace

int RunBatch(const BatchOptions& options) {
  if (!options.restoreBackup.empty()) return RunRestoreBackup(options);
  // Servers run after the mail files, each part of the command line keeping its order.
  std::vector<std::string> servers;
  for (const std::string& path : options.paths) {
    if (imap::LooksLikeImapAddress(path)) servers.push_back(path);
  }
  if (!servers.empty()) {
    if (options.mode == BatchMode::Decisions || options.replace) {
      std::fprintf(stderr,
                   "vantrel-batch: --decisions and --replace go with mail files, not "
                   "with IMAP servers\n");
      return kExitUsage;
    }
    BatchOptions files = options;
    std::erase_if(files.paths, [](const std::string& p) { return imap::LooksLikeImapAddress(p); });
    const int fileStatus = files.paths.empty() ? kExitDone : RunMailFiles(files);
    if (!options.restoreFolder.empty()) {
      int serverStatus = kExitDone;
      for (const std::string& server : servers)
        serverStatus = WorseExitStatus(serverStatus, RestoreDetachedOnServer(options, server));
      return WorseExitStatus(fileStatus, serverStatus);
    }
    const int serverStatus = RunImapAddresses(options, servers, files.paths.empty());
    return WorseExitStatus(fileStatus, serverStatus);
  }
  return RunMailFiles(options);
}

int RunMailFiles(const BatchOptions& options) {
  std::vector<PlannedDecision> planned;
  if (options.mode == BatchMode::Decisions) {
    std::string error;
    if (!ReadDecisionsFile(options.decisionsFile, planned, error)) {
      std::fprintf(stderr, "vantrel-batch: %s\n", error.c_str());
      return kExitUsage;
    }
  }
  const FoundMailFiles found = FindMailFiles(
      options.paths, {options.mode == BatchMode::Detach ? options.detachFolder : std::string(),
                      options.backupFolder});
  const bool several = found.folderGiven || found.files.size() > 1;
  if (several && options.mode == BatchMode::Decisions) {
    std::fprintf(stderr,
                 "vantrel-batch: --decisions goes with one mail file, not %zu\nTry "
                 "'vantrel-batch --help' for more.\n",
                 found.files.size());
    return kExitUsage;
  }
  for (const auto& [folder, why] : found.passedOver)
    std::fprintf(stderr, "vantrel-batch: %s: %s\n", folder.c_str(), why.c_str());
  for (const std::string& folder : found.foldersWithoutMail) {
    std::fprintf(stderr, "vantrel-batch: no mail files below the folder %s%s\n", folder.c_str(),
                 PartOfAStoreHint(folder).c_str());
  }
  if (found.files.empty()) return kExitNotProcessed;
  if (options.replace && !options.dryRun && !ProfilesClosed(found.files)) return kExitNotProcessed;
  std::vector<std::unique_ptr<MailboxLock>> locks;
  if (const int busy = TakeMailboxLocks(options, locks); busy != kExitDone) return busy;

  std::vector<FileJob> jobs = PlanJobs(options, found, several);
  // The jobs not taken by files side by side walk a folder's messages side by side.
  const int threads = JobCount(options, jobs.size());
  for (FileJob& job : jobs) job.messageJobs = std::max(1, JobCount(options, SIZE_MAX) / threads);
  std::vector<std::int64_t> sizes;
  for (const FileJob& job : jobs) sizes.push_back(StoreBytes(job));
  // Before any run, even with --quiet: the server's copies of the messages are at stake.
  for (const FileJob& job : jobs) std::fputs(SyncNotice(options, job).c_str(), stderr);
  // The engine reads the time-zone setting at each run; read once here, before the threads,
  // it is settled for all of them.
  platform::LocalStandardOffsetSeconds();
  if (several && options.mode == BatchMode::List) {
    std::fputs((std::string("file\t") + kListColumns).c_str(), stdout);
  }
  BatchConsole console(sizes, !options.quiet);
  const std::vector<FileResult> results = RunAll(options, planned, jobs, console);

  int status = kExitDone;
  run::Status worst = run::Status::Done;
  for (const FileResult& result : results) worst = run::Worse(worst, result.status);
  status = ExitStatusOf(OutcomeOf(worst));
  RecordFiles(options.record, jobs, results);
  std::fflush(stdout);
  if (options.dryRun) {
    console.WriteAfterAll(Channel::Out, DryRunReport(jobs, results));
    if (options.saveOnce) {
      console.WriteAfterAll(Channel::Out,
                            "--save-once is not foreseen: a dry run saves no file whose bytes it "
                            "could compare, so every file counts as saved.\n");
    }
  } else if (several && !options.quiet) {
    console.WriteAfterAll(Channel::Err, EndTable(jobs, results));
  }
  if (options.replace && !options.quiet) console.WriteAfterAll(Channel::Err, UndoAdvice(results));
  std::fflush(stdout);
  return status;
}

}  // namespace vantrel::batch
