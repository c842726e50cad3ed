// Putting a completed new file in the place of its mail file, so that at every moment the
// mail file's name holds either the original or the complete new file, and the original is
// always either in place or in the backup folder: the new file is flushed; the original is
// linked (or copied) into the backup folder; a Thunderbird index beside it is moved there
// too; one rename then puts the new file in place; every folder touched is flushed.
#pragma once

#include <string>

#include "durable_files.h"

namespace vantrel::stores {

struct ReplaceRequest {
  std::string mailPath;
  std::string newPath;
  std::string backupPath;  // a free numbered name is taken when it exists
  FileSnapshot original;   // taken before the run; a file changed since is not replaced
};

struct ReplaceOutcome {
  bool replaced = false;
  std::string backupPath;       // where the original is now
  std::string indexBackupPath;  // where NAME.msf went ("" when there was none)
  std::string problem;          // why nothing was replaced
};

ReplaceOutcome PutNewFileInPlace(const ReplaceRequest& request);

// Index file of a Thunderbird mail folder: its path with ".msf" appended.
std::string IndexPathOf(const std::string& mailPath);

}  // namespace vantrel::stores
