// The journal of a folder's rewrite, beside its backup mbox: one line per step of each
// message, flushed before the step's effect on the server, so that a run cut anywhere is
// finished by the next one on this machine without asking the server for every message. Its
// UIDs hold only under the folder's UIDVALIDITY; the Message-ID and the sizes identify a
// message under another. It is the fast path only: the new messages on the server name their
// originals themselves (replaces_field.h), and a run that finds no journal finds them there.
//
// It is written in the stores' one journal format (journal_file.h). Journals of the two
// formats before it are read and finished too: the second's first line is
// "vantrel-imap-journal 2", the first has none and its lines lack the original's digest,
// flags, date and labels.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "journal_file.h"

namespace vantrel::imap {

enum class JournalStep {
  BackedUp,  // the original is in the backup; the new message may or may not be on the server
  Appended,  // the new message is on the server (newUid when known)
  Deleted,   // the original is marked \Deleted
  Done,      // the original is gone
};

struct JournalEntry {
  std::uint32_t uidValidity = 0;
  JournalStep step = JournalStep::BackedUp;
  std::uint32_t originalUid = 0;
  std::uint32_t originalSize = 0;
  std::uint32_t newSize = 0;
  std::uint32_t newUid = 0;
  std::string identity;  // IdentityOf the message
  // The original as it was backed up: its digest (replaces_field.h), its flags as the new
  // message got them, its internal date and its Gmail labels.
  std::string sha256;
  std::vector<std::string> flags;
  std::string internalDate;
  std::vector<std::string> labels;
};

class RewriteJournal {
 public:
  explicit RewriteJournal(std::string path) : file_(path, "imap-rewrite"), path_(std::move(path)) {}

  // Reads what earlier runs wrote, first in `earlier` (journals of an older place), then in
  // its own; a missing journal is an empty one.
  bool Load(const std::vector<std::string>& earlier, std::string& error);
  // Appends one line, flushed to the disk when `durable`: a step whose line may be lost is
  // one a rerun can find out again on the server.
  bool Record(const JournalEntry& entry, bool durable, std::string& error);

  // Each message's latest entry, by its original UID and the folder's UIDVALIDITY, for the
  // messages whose rewrite has not ended (the last step is not Done).
  std::vector<JournalEntry> Unfinished() const;
  // Each message's latest entry that names its original's digest, finished or not (an
  // expunge without UIDPLUS ends messages by their UIDs alone).
  std::vector<JournalEntry> LatestDescribed() const;

 private:
  bool LoadOne(const std::string& path, std::string& error);
  bool LoadOlder(const std::string& path, const std::string& text, std::string& error);
  void Remember(const JournalEntry& entry);

  stores::JournalFile file_;
  std::string path_;
  // The journal's own lines while it is of an older format: it is written anew in this one,
  // with them, before its next line.
  std::optional<std::vector<stores::JournalLine>> older_;
  std::map<std::pair<std::uint32_t, std::uint32_t>, JournalEntry> latest_;
  std::map<std::pair<std::uint32_t, std::uint32_t>, JournalEntry> described_;
};

// What finds a message again under another UIDVALIDITY, with its size: "Message-ID:" and
// its value, else "Date:" and its value; "" when it has neither.
std::string IdentityOf(std::string_view message);

}  // namespace vantrel::imap
