/*
 * Recognizes an mbox file by its first line, presents it as a single message entry, and replaces
 * it whole through PutNewFileInPlace.
 */
#include "mbox_file.h"

#include <filesystem>
#include <string_view>

#include "mbox_replace.h"
#include "mbox_separator.h"

namespace vantrel::stores {

bool IsMboxFile(const std::string& path) {
  const std::string head = FileHead(path, 1000, false);
  std::string_view line(head);
  const std::size_t lf = line.find('\n');
  // The line feed stays in the line; without one, the whole head is tested.
  if (lf != std::string_view::npos) line = line.substr(0, lf + 1);
  return OpensMailFile(line);
}

std::vector<StoredMessage> MboxFile::Messages() const {
  StoredMessage file;
  file.path = Path();
  file.name = std::filesystem::path(Path()).filename().string();
  return {file};
}

MessageReplaced MboxFile::ReplaceWithFile(const StoredMessage&, const std::string& newFile,
                                          const FileSnapshot& original,
                                          const std::string& backupFolder) {
  const ReplaceOutcome outcome = PutNewFileInPlace({Path(), newFile, backupFolder, original});
  // `problem` can be set even when `replaced` is true: the rename worked, but flushing the folder
  // failed.
  return {outcome.replaced, Path(), outcome.backupPath, outcome.indexBackupPath, outcome.problem};
}

}  // namespace vantrel::stores
