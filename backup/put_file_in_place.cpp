#include "put_file_in_place.h"

#include <filesystem>
#include <memory>
#include <optional>

#include "replaced_record.h"
#include "sha256.h"
#include "store_registry.h"

namespace vantrel::backup {

FilePutInPlace PutMailFileInPlace(const std::string& mailPath, const std::string& newFilePath,
                                  const stores::FileSnapshot& original,
                                  const std::string& backupPath, const std::string& backupRoot) {
  // The store walked whole, opened as any store is: its one message is the file itself.
  const std::unique_ptr<stores::Store> store = stores::OpenStore(mailPath);
  // What is put in place, for the restore: it restores only over exactly that.
  const std::optional<stores::FileDigest> placed = stores::DigestOfFile(newFilePath);
  FilePutInPlace result;
  if (!store || !store->Capabilities().walkedWhole)
    result.outcome.problem = "it is no longer a mail file";
  else if (stores::NoLinkBelow(backupRoot, std::filesystem::path(backupPath).parent_path(),
                               result.outcome.problem))
    result.outcome = store->Replace(store->Messages().front(), newFilePath, original, backupPath);
  if (!result.outcome.replaced) return result;
  std::string problem = "cannot read " + mailPath;
  if (!placed || !RecordReplacedFile(result.outcome.backupPath, *placed, problem))
    result.unrecorded = problem;
  return result;
}

}  // namespace vantrel::backup
