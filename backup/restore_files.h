// --restore-backup over mail files, Maildirs and MH folders: each original a --replace kept
// in the backup goes back where the store still holds exactly what the run put in place
// (its record, replaced_record.h). A mail file that only grew since keeps what was added:
// the original with the new messages after it. A message changed since is left and told;
// an original already back is counted as such. Every step leaves the store whole: an mbox
// file is put in place with one rename (the cleaned file going into the backup), an MH
// message too, and a Maildir message is given its original's name before the cleaned one
// goes, which a rerun finishes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vantrel::backup {

struct FilesRestored {
  bool finished = false;         // nothing stopped the restore
  std::int64_t restored = 0;     // originals put back
  std::int64_t already = 0;      // originals in place already (an earlier restore)
  std::int64_t left = 0;         // cleaned files or messages changed since, left as they are
  std::int64_t withoutCopy = 0;  // originals whose cleaned message is not in the store
};

// BACKUP is the mail file's original (as the run told it), or the backup of a Maildir or MH
// folder; STORE the mail file or folder as it is now.
FilesRestored RestoreFromBackup(const std::string& backup, const std::string& store,
                                const std::function<void(const std::string&)>& say);

}  // namespace vantrel::backup
