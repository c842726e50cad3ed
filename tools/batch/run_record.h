// What a run did per mail file, folder store or IMAP folder, kept for the mailbox's report
// (--report-json) beside the tables the run prints.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "exit_status.h"
#include "file_run.h"
#include "imap_run.h"

namespace vantrel::batch {

struct FolderRecord {
  std::string folder;  // the path or address, as the run's table names it
  std::int64_t messages = 0;
  std::int64_t removed = 0;  // attachments deleted or detached
  std::int64_t bytesBefore = 0;
  std::int64_t bytesAfter = -1;  // -1: nothing new was written
  std::string status;            // the table's word
  Outcome outcome = Outcome::NotProcessed;
};

class RunRecord {
 public:
  void Add(FolderRecord folder);
  std::vector<FolderRecord> Folders() const;

 private:
  mutable std::mutex mutex_;
  std::vector<FolderRecord> folders_;
};

// Each is a no-op without a record.
void RecordFiles(RunRecord* record, const std::vector<FileJob>& jobs,
                 const std::vector<FileResult>& results);
void RecordFolders(RunRecord* record, const std::vector<imap::FolderResult>& results);

// The worst outcome of IMAP folders, as an exit status.
int ExitStatusOfFolders(const std::vector<imap::FolderResult>& results);

}  // namespace vantrel::batch
