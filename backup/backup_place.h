// Where a run that puts its results in place keeps the originals: by default a folder
// "Vantrel backup YYYY-MM-DD" beside the store, the store under its own name in it.
#pragma once

#include <string>

namespace vantrel::backup {

inline constexpr const char* kBackupFolderPrefix = "Vantrel backup ";

// The default backup folder's name for today: "Vantrel backup YYYY-MM-DD".
std::string TodaysBackupFolderName();

// The original of the mail file or folder store `storePath` in today's default backup
// folder beside it: FOLDER/Vantrel backup YYYY-MM-DD/NAME.
std::string DefaultBackupPathOf(const std::string& storePath);

}  // namespace vantrel::backup
