// The journal of a restore from a backup, beside the backup mbox: a line per step of each
// cleaned message put back, flushed before the step's effect on the server, so that a rerun
// after a cut neither appends an original twice nor leaves a cleaned message beside it.
// Its lines are keyed by the cleaned message's UID under the folder's UIDVALIDITY. It is
// written in the stores' one journal format (journal_file.h); one of the format before it,
// whose first line is "vantrel-imap-restore-journal 1", is read and finished too.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "journal_file.h"

namespace vantrel::imap {

enum class RestoreStep {
  Appending,  // the original may be on the server
  Appended,   // the original is on the server (restoredUid when known)
  Done,       // the cleaned message is gone
};

struct RestoreEntry {
  std::uint32_t uidValidity = 0;
  RestoreStep step = RestoreStep::Appending;
  std::uint32_t cleanedUid = 0;
  std::uint32_t restoredUid = 0;
  std::string sha256;  // of the original
};

class RestoreJournal {
 public:
  explicit RestoreJournal(std::string path) : file_(path, "imap-restore"), path_(std::move(path)) {}

  // A missing journal is an empty one.
  bool Load(std::string& error);
  bool Record(const RestoreEntry& entry, std::string& error);
  std::optional<RestoreEntry> Of(std::uint32_t uidValidity, std::uint32_t cleanedUid) const;
  // Whether a restore of this original was begun, under any UIDVALIDITY.
  bool Begun(const std::string& sha256) const;

 private:
  bool LoadOlder(const std::string& text, std::string& error);

  stores::JournalFile file_;
  std::string path_;
  // The lines of a journal of the older format, written anew in this one before its next line.
  std::optional<std::vector<stores::JournalLine>> older_;
  std::map<std::pair<std::uint32_t, std::uint32_t>, RestoreEntry> latest_;
};

}  // namespace vantrel::imap
