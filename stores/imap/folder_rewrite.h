// A folder's rewrite: every message with an attachment the batch removes is downloaded,
// walked, backed up, appended anew and only then deleted, one at a time (the order and
// the journal are described in rewrite_journal.h).
#pragma once

#include <memory>

#include "imap_run.h"

namespace vantrel::imap {

struct FolderPlace {
  std::string label;                         // the folder's address, for messages
  std::string folder;                        // its name, UTF-8
  std::string folderKey;                     // its name as the server compares it (FolderKey)
  std::string account;                       // USER@HOST of the mailbox
  std::string backupPath;                    // its backup mbox; the journal is beside it
  std::vector<std::string> earlierJournals;  // of older runs, elsewhere
  std::string lockPath;                      // the local lock file of the folder
  std::string detachFolder;                  // "" when nothing is detached
};

// Where the address's folder `givenFolder` keeps its backup, journal, lock and detached
// files, by the run's folders.
FolderPlace PlaceOfFolder(const ImapAddress& address, const std::string& givenFolder,
                          const ImapRunOptions& options);

FolderResult RewriteFolder(ImapSession& session, const FolderPlace& place,
                           const ImapRunOptions& options);

// The walk's new message, read back whole; false where it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& out);

// The same rewrite a message at a time, for a caller that walks the messages itself (the
// IMAP folder as a store): Begin, then Replace for each message the walk changed, then End.
class FolderRewriter {
 public:
  FolderRewriter(ImapSession& session, const FolderPlace& place, const ImapRunOptions& options);
  ~FolderRewriter();
  FolderRewriter(const FolderRewriter&) = delete;
  FolderRewriter& operator=(const FolderRewriter&) = delete;

  // Takes the folder's lock, opens it and finishes what earlier runs left; false when the
  // folder cannot be rewritten (Result says why).
  bool Begin();
  // Each message of the folder's scan is counted, then the scan is over: what follows
  // changes the folder's bytes.
  void Listed(const MessageSummary& message);
  void Scanned();
  // Puts `walked` (the walk's new message, without the field that names its original) in
  // the message's place: backed up, appended, verified, the original deleted and expunged,
  // each step journalled. `read`: the original as the walk read it (nullptr: downloaded
  // again). False when the folder cannot go on; `replaced` whether it did.
  bool Replace(const MessageSummary& message, const std::string* read, const std::string& walked,
               std::int64_t walkTime, bool& replaced);
  // The server refused a new message for its quota: the rest would be refused too.
  bool OverQuota() const;
  // Expunges what may be, lets the lock go, and gives the folder's result.
  FolderResult End();
  const FolderResult& Result() const;
  const FolderState& State() const;

 private:
  class Steps;
  std::unique_ptr<Steps> steps_;
};

}  // namespace vantrel::imap
