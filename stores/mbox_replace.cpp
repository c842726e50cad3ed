#include "mbox_replace.h"

#include <system_error>

#include "durable_files.h"

namespace vantrel::stores {

namespace fs = std::filesystem;

std::string IndexPathOf(const std::string& mailPath) {
  return mailPath + ".msf";
}

ReplaceOutcome PutNewFileInPlace(const ReplaceRequest& request) {
  ReplaceOutcome outcome;
  std::string& problem = outcome.problem;
  std::error_code ec;
  if (fs::is_symlink(request.mailPath, ec)) {
    problem = "the mail file is a link; give the file it points to";
    return outcome;
  }
  if (SnapshotOf(request.mailPath) != request.original || request.original.size < 0) {
    problem = "the mail file changed while it was read";
    return outcome;
  }
  if (!SyncFile(request.newPath, problem)) return outcome;

  const fs::path wanted = request.backupPath;
  if (!CreateFoldersDurably(wanted.parent_path(), problem)) return outcome;
  fs::path kept;
  if (!KeepInBackup(request.mailPath, wanted, kept, problem)) return outcome;
  auto dropBackup = [&] {
    // The original is still in place: the backup's name for it goes again.
    std::error_code ignored;
    fs::remove(kept, ignored);
    std::string alsoIgnored;
    SyncFolder(kept.string(), alsoIgnored);
  };
  // Checked once more now that the backup holds it: a change after this is the mail
  // program's, which the profile lock keeps out.
  if (SnapshotOf(request.mailPath) != request.original) {
    problem = "the mail file changed while it was read";
    dropBackup();
    return outcome;
  }

  // The index goes first: a mail file without its index is rebuilt by Thunderbird, while a
  // new file beside the old index would be read through stale offsets.
  const fs::path index = IndexPathOf(request.mailPath);
  const fs::path indexBackup = IndexPathOf(kept.string());
  const bool hasIndex = fs::exists(fs::symlink_status(index, ec));
  if (hasIndex && !MoveIntoBackup(index, indexBackup, problem)) {
    dropBackup();
    return outcome;
  }

  fs::rename(request.newPath, request.mailPath, ec);
  if (ec) {
    problem = "the new file cannot be renamed to " + request.mailPath + ": " + ec.message();
    std::string ignored;
    if (hasIndex) MoveIntoBackup(indexBackup, index, ignored);
    dropBackup();
    return outcome;
  }
  outcome.replaced = true;
  outcome.backupPath = kept.string();
  if (hasIndex) outcome.indexBackupPath = indexBackup.string();
  // The rename is done; a failing flush of its folder is reported, not undone.
  SyncFolder(request.mailPath, problem);
  return outcome;
}

}  // namespace vantrel::stores
