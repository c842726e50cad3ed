// A folder's rewrite: every message with an attachment the batch removes is downloaded,
// walked, backed up, appended anew and only then deleted, one at a time (the order and
// the journal are described in rewrite_journal.h).
#pragma once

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

FolderResult RewriteFolder(ImapSession& session, const FolderPlace& place,
                           const ImapRunOptions& options);

}  // namespace vantrel::imap
