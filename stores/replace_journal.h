// The journal of a folder's replacements: each message's steps are written down before the
// first of them, so that a run stopped at any moment can be finished by the next one. It
// lies in the store's folder, where mail programs take no file for mail.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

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
  explicit ReplaceJournal(std::string path) : path_(std::move(path)) {}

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
  bool Append(const std::string& line, bool flush, std::string& problem);

  std::string path_;
  std::mutex mutex_;
  std::int64_t open_ = 0;  // entries begun and not ended by this run
};

}  // namespace vantrel::stores
