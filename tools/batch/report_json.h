// The machine-readable result of one mailbox's run (--report-json): one JSON object per
// mailbox, in a file of its own, so that jobs on several machines each write theirs into
// one shared folder and --summarise reads the folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exit_status.h"
#include "run_record.h"

namespace vantrel::batch {

struct MailboxReport {
  std::string mailbox;       // as the account list or the command line gave it, no secret
  std::optional<int> index;  // its place among the account list's mailboxes, from 0
  std::string host;          // the machine that ran it
  std::vector<FolderRecord> folders;
  std::string started;  // UTC, as 2027-01-03T12:00:00Z
  double seconds = 0;
  int exitStatus = kExitDone;
};

// Totals over the folders; a folder without a new file counts its bytes before as after.
struct MailboxTotals {
  std::int64_t messages = 0;
  std::int64_t removed = 0;
  std::int64_t bytesBefore = 0;
  std::int64_t bytesAfter = 0;
};
MailboxTotals TotalsOf(const std::vector<FolderRecord>& folders);

std::string ReportJson(const MailboxReport& report);

// A report read back: the fields --summarise needs. False for a file that is no report.
struct ReadReport {
  std::string mailbox;
  std::string started;
  double seconds = 0;
  MailboxTotals totals;
  int exitStatus = kExitNotProcessed;
  bool rerunNeeded = false;
};
bool ParseReportJson(const std::string& text, ReadReport& out);

// The report's file in the folder of --report-json with --accounts: the mailbox's name with
// every character but letters, digits and "@._+-" made "_", and a hash of the whole name,
// so that a rerun of the same mailbox writes the same file and two mailboxes never one.
std::string ReportFileName(const std::string& mailbox);

// Written beside as a temporary file, flushed, then renamed over `path`: a reader never
// sees half a report, and a job cut while writing leaves the earlier one.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& problem);

// The time now as 2027-01-03T12:00:00Z, and this machine's name.
std::string UtcNow();
std::string ThisHostName();

}  // namespace vantrel::batch
