// What a --replace put in place, kept beside the originals in the backup, so that
// --restore-backup puts an original back only where the store still holds exactly that:
// for a mail file, BACKUP.vantrel-replaced beside its original; for a Maildir or MH
// folder, one line per message in .vantrel-replaced at the top of its backup (a name mail
// programs take for no message or folder).
#pragma once

#include <map>
#include <string>

#include "sha256.h"

namespace vantrel::backup {

inline constexpr const char* kReplacedRecordName = ".vantrel-replaced";

// The record beside a mail file's original in the backup.
std::string MailFileRecordPath(const std::string& backupPath);
bool RecordReplacedFile(const std::string& backupPath, const stores::FileDigest& placed,
                        std::string& problem);
// Nothing when the record is missing or unreadable (`problem` then says which).
std::optional<stores::FileDigest> ReadReplacedFile(const std::string& backupPath,
                                                   std::string& problem);

// One message of a folder store: its original's path below the backup, and the new
// message's path below the store with its digest.
struct ReplacedMessage {
  std::string inStore;
  stores::FileDigest placed;
};
// Appended and flushed; safe from several threads (one write per line).
bool RecordReplacedMessage(const std::string& backupRoot, const std::string& inBackup,
                           const ReplacedMessage& message, std::string& problem);
// By the original's path below the backup, the latest line of each.
std::map<std::string, ReplacedMessage> ReadReplacedMessages(const std::string& backupRoot,
                                                            std::string& problem);

}  // namespace vantrel::backup
