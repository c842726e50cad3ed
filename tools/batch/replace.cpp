#include "replace.h"

#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform.h"
#include "unique_name.h"

namespace vantrel::batch {

namespace fs = std::filesystem;

namespace {

std::string SystemError(int error) {
  return std::strerror(error);
}

// Flushes the file's data to the disk (opened for update: some systems flush only files
// opened for writing).
bool SyncFile(const std::string& path, std::string& problem) {
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (file == nullptr) {
    problem = path + " cannot be opened to flush it: " + SystemError(errno);
    return false;
  }
  int error = 0;
  const bool synced = platform::SyncFileToDisk(file, error);
  std::fclose(file);
  if (!synced) problem = path + " cannot be flushed to the disk: " + SystemError(error);
  return synced;
}

bool SyncFolder(const std::string& path, std::string& problem) {
  int error = 0;
  if (platform::SyncFolderOf(path, error)) return true;
  problem = "the folder of " + path + " cannot be flushed to the disk: " + SystemError(error);
  return false;
}

// Creates the missing folders of `folder`, each made durable in its parent.
bool CreateFoldersDurably(const fs::path& folder, std::string& problem) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    fs::create_directory(*it, ec);
    if (ec || !fs::is_directory(*it)) {
      problem = "the backup folder " + it->string() + " cannot be created" +
                (ec ? ": " + ec.message() : "");
      return false;
    }
    if (!SyncFolder(it->string(), problem)) return false;
  }
  if (!fs::is_directory(folder, ec)) {
    problem = "the backup folder " + folder.string() + " is not a folder";
    return false;
  }
  return true;
}

// A second name for `from` at `to` without writing its data again; false (with ec) when
// `to` exists or the file system has no links.
bool LinkAs(const fs::path& from, const fs::path& to, std::error_code& ec) {
  fs::create_hard_link(from, to, ec);
  return !ec;
}

// Copies `from` to a new file `to` and flushes it; a partial copy is removed.
bool CopyDurably(const fs::path& from, const fs::path& to, std::string& problem) {
  std::error_code ec;
  if (!fs::copy_file(from, to, fs::copy_options::none, ec)) {
    problem = "the original cannot be copied to " + to.string() + ": " + ec.message();
    fs::remove(to, ec);
    return false;
  }
  fs::last_write_time(to, fs::last_write_time(from, ec), ec);
  if (!SyncFile(to.string(), problem)) {
    fs::remove(to, ec);
    return false;
  }
  return true;
}

// Gives the original a second name in the backup folder: a hard link where the file system
// has them (nothing is written, so a full disk does not matter), else a copy.
bool KeepInBackup(const fs::path& original, const fs::path& wanted, fs::path& kept,
                  std::string& problem) {
  const fs::path folder = wanted.parent_path();
  const std::string name = wanted.filename().string();
  for (int n = 1;; ++n) {
    kept = folder / (n == 1 ? name : NumberedName(name, n));
    std::error_code ec;
    if (fs::exists(fs::symlink_status(kept, ec))) continue;
    if (LinkAs(original, kept, ec)) break;
    if (ec == std::errc::file_exists) continue;
    if (!CopyDurably(original, kept, problem)) return false;
    break;
  }
  return SyncFolder(kept.string(), problem);
}

// Moves an index file into the backup folder without ever overwriting one there.
bool MoveIndex(const fs::path& index, const fs::path& wanted, std::string& problem) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(wanted, ec))) {
    problem = "the backup folder already holds " + wanted.string();
    return false;
  }
  if (LinkAs(index, wanted, ec)) {
    fs::remove(index, ec);
  } else {
    fs::rename(index, wanted, ec);
    // A backup folder on another disk: a copy, then the index goes.
    if (ec == std::errc::cross_device_link && CopyDurably(index, wanted, problem))
      fs::remove(index, ec);
    if (!problem.empty()) return false;
  }
  if (ec) {
    problem = index.string() + " cannot be moved into the backup folder: " + ec.message();
    return false;
  }
  return SyncFolder(wanted.string(), problem) && SyncFolder(index.string(), problem);
}

}  // namespace

FileSnapshot SnapshotOf(const std::string& path) {
  FileSnapshot snapshot;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return snapshot;
  const fs::file_time_type modified = fs::last_write_time(path, ec);
  if (ec) return snapshot;
  snapshot.size = static_cast<std::int64_t>(size);
  snapshot.modified = modified;
  return snapshot;
}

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
  if (hasIndex && !MoveIndex(index, indexBackup, problem)) {
    dropBackup();
    return outcome;
  }

  fs::rename(request.newPath, request.mailPath, ec);
  if (ec) {
    problem = "the new file cannot be renamed to " + request.mailPath + ": " + ec.message();
    std::string ignored;
    if (hasIndex) MoveIndex(indexBackup, index, ignored);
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

}  // namespace vantrel::batch
