// A restore from a backup: each original of a folder's backup mbox whose cleaned message
// (the new message that names it, replaces_field.h) is still on the server as the run left
// it goes back in its place, with the cleaned message's flags (the original's, with what the
// user changed since) and the original's internal date. The original is appended first;
// only once it is on the server is the cleaned message marked \Deleted and expunged. A
// cleaned message of another size than the journal gave it, or marked \Deleted, was changed
// since: it is left and told. Other messages of the folder, mail that arrived since among
// them, are never touched.
#pragma once

#include <functional>
#include <string>

#include "imap_address.h"
#include "imap_session.h"
#include "outcome.h"

namespace vantrel::imap {

struct RestoreBackupOptions {
  std::string backupPath;  // the folder's backup mbox; its journals are beside it
  std::string stateRoot;   // where the folder locks are
  ConnectSettings connect;
  bool waitForLock = false;
  std::function<void(const std::string&)> say;
};

struct RestoreResult {
  std::string label;
  bool finished = false;         // every original with a cleaned message was looked at
  std::int64_t restored = 0;     // originals put back
  std::int64_t left = 0;         // cleaned messages changed since the run, left as they are
  std::int64_t withoutCopy = 0;  // originals whose cleaned message is not on the server
  run::Hindrance hindrance = run::Hindrance::None;  // what stopped it before its end
  std::string statusText;
};

// The folder the address names (one folder, not its subfolders).
RestoreResult RestoreImapBackup(const ImapAddress& address, const RestoreBackupOptions& options);

}  // namespace vantrel::imap
