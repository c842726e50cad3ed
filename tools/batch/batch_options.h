// The command line of vantrel-batch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "name_template.h"

namespace vantrel::batch {

class RunRecord;

enum class BatchMode { Keep, List, Delete, Detach, Decisions };

struct BatchOptions {
  BatchMode mode = BatchMode::Keep;
  std::string detachFolder;   // --detach DIR
  std::string decisionsFile;  // --decisions FILE
  std::optional<std::int64_t> largerThanKB;
  // --ext: lower case, without their dot. Each is compared with the part of a name after
  // its last dot (LastExtension), not with the engine's extension, which is everything
  // after the first dot.
  std::vector<std::string> lastExtensions;
  // --older-than and --before: only messages dated before this moment of local standard
  // time (a LocalMinute of message_filter.h); the earlier of the two when both are given.
  std::optional<std::int64_t> datedBefore;
  std::string senderPiece;        // --from
  std::string recipientPiece;     // --to
  bool dryRun = false;            // --dry-run
  bool saveOnce = false;          // --save-once
  bool thunderbirdParts = false;  // --placeholders thunderbird
  bool keepInline = false;        // --keep-inline
  // --name-template: where in the detach folder each file goes, and under what name.
  std::optional<NameTemplate> nameTemplate;
  bool manifestCsv = false;  // --manifest-csv: vantrel-manifest.csv beside the .jsonl
  bool quiet = false;
  std::vector<std::string> paths;  // mail files and folders, in the order given
  int jobs = 0;                    // --jobs N; 0: one per processor
  bool replace = false;            // --replace
  std::string backupFolder;        // --backup DIR; "" for the default beside each PATH
  // IMAP servers (imaps://USER@HOST[:PORT]/FOLDER among the paths).
  std::string passwordCommand;     // --password-command CMD
  std::string oauth2TokenCommand;  // --oauth2-token-command CMD
  // An administrator's login for the addresses' users (credentials.h).
  std::string adminUser;             // --admin-user NAME
  std::string adminPasswordFile;     // --admin-password-file FILE
  std::string adminPasswordCommand;  // --admin-password-command CMD
  std::string caFile;                // --ca-file FILE
  bool expunge = false;              // --expunge
  bool waitForLock = false;          // --wait
  std::string restoreBackup;         // --restore-backup BACKUP: the one path is its store
  // --restore DIR: the files detached into DIR go back into the messages of the paths.
  std::string restoreFolder;
  // --relink OLD NEW: the mail's places of the files detached into OLD made NEW's.
  std::string relinkFrom;
  std::string relinkTo;
  std::string onlyMessageId;  // --message-id ID: only the message of this Message-ID
  // One job per mailbox (job_options.h): the account list, its line to run, the reports.
  std::string accountsFile;     // --accounts FILE
  std::optional<int> index;     // --index N, else $JOB_COMPLETION_INDEX with --accounts
  std::string reportJson;       // --report-json FILE (a folder with --accounts)
  std::string summariseFolder;  // --summarise DIR
  // --throttle-wait SECONDS: how long in all a job waits for a server that throttles it.
  std::optional<int> throttleWaitSeconds;
  RunRecord* record = nullptr;  // where the run's per-folder results go, for the report
};

struct ParsedCommandLine {
  enum class Action { Run, Help, Version, UsageError } action = Action::Run;
  BatchOptions options;
  std::string error;  // for UsageError
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);
const char* UsageText();

}  // namespace vantrel::batch
