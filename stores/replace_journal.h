// The journal of a folder's replacements: each message's steps are written down before the
// first of them, so that a run stopped at any moment can be finished by the next one. It
// lies in the store's folder, where mail programs take no file for mail, in the stores' one
// journal format (journal_file.h); a journal an earlier version left, of tab-separated lines
// without a first line of its own, is read and finished as well.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "journal_file.h"

namespace vantrel::stores {

struct JournalEntry {
  std::string original;     // the message's file, relative to the store
  std::string target;       // the name the new message takes, relative to the store
  std::string scratch;      // the new message's scratch file, relative to the store
  std::uint64_t inode = 0;  // of the new message's file, which keeps it through renames
  std::string backup;       // where the original is kept (absolute)
};

class ReplaceJournal {
 public:
  explicit ReplaceJournal(std::string path) : file_(std::move(path), "replace") {}

  // The entries an earlier run began and did not end.
  std::vector<JournalEntry> Unfinished() const;
  // Written and flushed to the disk before the message's first step.
  bool Begin(const JournalEntry& entry, std::string& problem);
  void End(const JournalEntry& entry);
  // Removes the journal when every entry begun has ended.
  void RemoveWhenDone();
  // Removes the journal whatever it holds (after an earlier run's entries are finished).
  void Remove();

 private:
  // The lines of the journal as it stands, those of the older format read as this one's.
  std::vector<JournalLine> Lines() const;
  bool Append(const JournalLine& line, bool flush, std::string& problem);

  JournalFile file_;
  std::mutex mutex_;
  std::int64_t open_ = 0;      // entries begun and not ended by this run
  bool olderChecked_ = false;  // whether a journal of the older format was looked for
};

}  // namespace vantrel::stores
