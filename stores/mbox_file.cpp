/*
 * Tells an mbox by its opening line, then presents the whole file as a single message whose
 * replacement is left to PutNewFileInPlace.
 */
#include "mbox_file.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "mbox_replace.h"
#include "mbox_separator.h"

namespace vantrel::stores {

bool IsMboxFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<char, 1000> head{};
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than the buffer ends the read in failure, yet gcount() still gives the bytes
  // that arrived; a file that cannot be opened gives 0 and so an empty line.
  const auto count = static_cast<std::size_t>(in.gcount());
  std::string_view line(head.data(), count);
  const std::size_t lf = line.find('\n');
  if (lf != std::string_view::npos) line = line.substr(0, lf + 1);
  return OpensMailFile(line);
}

std::vector<StoredMessage> MboxFile::Messages() const {
  return {{Path(), "", std::filesystem::path(Path()).filename().string(), false}};
}

MessageReplaced MboxFile::Replace(const StoredMessage&, const std::string& newFile,
                                  const FileSnapshot& original, const std::string& backupFolder) {
  const ReplaceOutcome outcome = PutNewFileInPlace({Path(), newFile, backupFolder, original});
  return {outcome.replaced, Path(), outcome.backupPath, outcome.indexBackupPath, outcome.problem};
}

}  // namespace vantrel::stores
