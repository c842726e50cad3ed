/*
 * Collects a record per mail file or IMAP folder under a mutex, so that several threads may add to
 * one RunRecord, and reduces IMAP results to a single exit status.
 */
#include "run_record.h"

#include <algorithm>
#include <utility>

namespace vantrel::batch {

void RunRecord::Add(FolderRecord folder) {
  const std::lock_guard lock(mutex_);
  folders_.push_back(std::move(folder));
}

// Gives a copy, so the caller can go through it without the lock while others still add.
std::vector<FolderRecord> RunRecord::Folders() const {
  const std::lock_guard lock(mutex_);
  return folders_;
}

void RecordFiles(RunRecord* record, const std::vector<FileJob>& jobs,
                 const std::vector<FileResult>& results) {
  if (record == nullptr) return;
  // Results and jobs belong together by position; the shorter list ends the loop.
  for (std::size_t i = 0; i < results.size() && i < jobs.size(); ++i) {
    const FileResult& r = results[i];
    record->Add({jobs[i].mailPath, r.messages, r.removed, r.bytesBefore, r.bytesAfter, r.statusText,
                 OutcomeOf(r.status)});
  }
}

void RecordFolders(RunRecord* record, const std::vector<imap::FolderResult>& results) {
  if (record == nullptr) return;
  for (const imap::FolderResult& r : results) {
    const Outcome outcome = OutcomeOf(r);
    // A folder not rewritten has no new bytes, as a mail file without its new file.
    const bool written = outcome == Outcome::Done || outcome == Outcome::SomeKept;
    record->Add({r.label, r.messages, r.removed, r.bytesBefore, written ? r.bytesAfter : -1,
                 r.statusText, outcome});
  }
}

int ExitStatusOfFolders(const std::vector<imap::FolderResult>& results) {
  // Starting from done, an empty list of folders counts as success.
  int status = kExitDone;
  for (const imap::FolderResult& r : results)
    status = WorseExitStatus(status, ExitStatusOf(OutcomeOf(r)));
  return status;
}

}  // namespace vantrel::batch
