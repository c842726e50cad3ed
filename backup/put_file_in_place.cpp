#include "put_file_in_place.h"

#include <filesystem>
#include <optional>

#include "mbox_file.h"
#include "replaced_record.h"
#include "sha256.h"

namespace vantrel::backup {

FilePutInPlace PutMailFileInPlace(const std::string& mailPath, const std::string& newFilePath,
                                  const stores::FileSnapshot& original,
                                  const std::string& backupPath, const std::string& backupRoot) {
  stores::MboxFile mailFile(mailPath);
  // What is put in place, for the restore: it restores only over exactly that.
  const std::optional<stores::FileDigest> placed = stores::DigestOfFile(newFilePath);
  FilePutInPlace result;
  if (stores::NoLinkBelow(backupRoot, std::filesystem::path(backupPath).parent_path(),
                          result.outcome.problem))
    result.outcome =
        mailFile.Replace(mailFile.Messages().front(), newFilePath, original, backupPath);
  if (!result.outcome.replaced) return result;
  std::string problem = "cannot read " + mailPath;
  if (!placed || !RecordReplacedFile(result.outcome.backupPath, *placed, problem))
    result.unrecorded = problem;
  return result;
}

}  // namespace vantrel::backup
