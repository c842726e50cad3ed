/*
 * Moves each walked message into the copy and afterwards flushes the folders that received them.
 * PutWalkedIntoCopy is called per message, SyncCopyFolders once after the last, since the new
 * names reach the disk with their folders.
 */
#include "walked_into_copy.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "durable_files.h"
#include "scratch_names.h"

namespace vantrel::stores {

namespace fs = std::filesystem;

bool PutWalkedIntoCopy(const FolderStore& store, const StoredMessage& message,
                       const std::string& copyPath, const std::string& newFile, bool changed,
                       std::int64_t& bytesAfter, std::string& problem) {
  std::error_code ec;
  if (!changed) fs::remove(newFile, ec);
  if (changed) {
    TakeModeAndTimeOf(message.path, newFile);
    // Measured before PutIntoCopy, which may rename the file away; a negative size becomes 0.
    bytesAfter = std::max<std::int64_t>(0, SnapshotOf(newFile).size);
    if (!SyncFile(newFile, problem)) {
      fs::remove(newFile, ec);
      return false;
    }
  }
  if (!store.PutIntoCopy(message, copyPath, changed ? newFile : "", problem)) {
    fs::remove(newFile, ec);
    return false;
  }
  return true;
}

std::vector<std::string> SyncCopyFolders(const std::string& copyPath,
                                         const std::vector<StoredMessage>& messages) {
  std::set<std::string> folders;
  for (const StoredMessage& message : messages) folders.insert(message.subfolder);
  std::vector<std::string> problems;
  for (const std::string& folder : folders) {
    std::string problem;
    // SyncFolder flushes the folder that holds the path it is given, so "x" merely fills the
    // child's place: subfolder "" flushes copyPath itself.
    if (!SyncFolder((fs::path(copyPath) / folder / "x").string(), problem))
      problems.push_back(problem);
  }
  return problems;
}

}  // namespace vantrel::stores
