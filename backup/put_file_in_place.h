// A mail file's new file put in its place, the original kept in the backup with the record
// of what replaced it, so that the restore from the backup can put it back.
#pragma once

#include <string>

#include "durable_files.h"
#include "store.h"

namespace vantrel::backup {

struct FilePutInPlace {
  stores::MessageReplaced outcome;  // replaced, or why not; a warning after it was
  // Set when the new file is in place but its record could not be written: the restore
  // cannot put this original back.
  std::string unrecorded;
};

// `original` is the mail file as it was before the run; a file changed since is left as
// it is. No link may lead out of `backupRoot` on the way to the backup's folder.
FilePutInPlace PutMailFileInPlace(const std::string& mailPath, const std::string& newFilePath,
                                  const stores::FileSnapshot& original,
                                  const std::string& backupPath, const std::string& backupRoot);

}  // namespace vantrel::backup
