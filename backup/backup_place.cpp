/*
 * Builds the default path for a store's original, in a folder dated by the local clock.
 */
#include "backup_place.h"

#include <ctime>
#include <filesystem>

#include "platform.h"

namespace vantrel::backup {

std::string TodaysBackupFolderName() {
  const std::tm local = platform::LocalClockNow();
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  return std::string(kBackupFolderPrefix) + date;
}

std::string DefaultBackupPathOf(const std::string& storePath) {
  // Made absolute first, so that a bare "Inbox" also has a parent folder to put the backup in.
  std::filesystem::path normal = std::filesystem::absolute(storePath).lexically_normal();
  if (!normal.has_filename()) normal = normal.parent_path();  // "dir/" names dir
  return (normal.parent_path() / TodaysBackupFolderName() / normal.filename()).string();
}

}  // namespace vantrel::backup
