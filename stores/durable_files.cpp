/*
 * Reports what stands at a path, and changes files and folders so that a finished step is on the
 * disk before the next one relies on it. KeepInBackup and MoveIntoBackup try a hard link first and
 * fall back on CopyDurably, which flushes its copy through SyncFile; both end by flushing folders
 * through SyncFolder. The functions share no state: one that changes something reports failure as
 * false, with the reason in the caller's problem or, for LinkAs, in ec. A snapshot is a plain
 * value, so a caller takes one before its work and compares it with a later one.
 */
#include "durable_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "platform.h"

namespace vantrel::stores {

namespace fs = std::filesystem;

FileSnapshot SnapshotOf(const std::string& path) {
  FileSnapshot snapshot;
  struct stat status {};
  // A link at the name is not the file that was there: it is never followed.
  if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return snapshot;
  snapshot.size = static_cast<std::int64_t>(status.st_size);
  // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005, so two writes within
  // the same second can still differ.
  snapshot.modifiedNs = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                        static_cast<std::int64_t>(status.st_mtim.tv_nsec);
  snapshot.device = static_cast<std::uint64_t>(status.st_dev);
  snapshot.inode = static_cast<std::uint64_t>(status.st_ino);
  return snapshot;
}

std::string FileHead(const std::string& path, std::size_t bytes, bool noFollow) {
  std::string error;
  std::FILE* file = platform::OpenRegularForReading(path, noFollow, {}, error);
  if (file == nullptr) return "";
  std::string head(bytes, '\0');
  // Cut to what fread delivered: 100 bytes asked of a 30-byte file leave a head of 30, without
  // padding zeros.
  head.resize(std::fread(head.data(), 1, bytes, file));
  std::fclose(file);
  return head;
}

std::string NumberedName(const std::string& name, int n) {
  const std::string suffix = " (" + std::to_string(n) + ")";
  // The last dot counts, so "a.tar.gz" with n = 2 becomes "a.tar (2).gz".
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

// POSIX flushes through any descriptor, so a file of mode 0444 (as backups and archive tools
// leave messages, and a new message takes its original's mode) is flushed through one opened
// for reading; Windows flushes only files opened for writing.
bool SyncFile(const std::string& path, std::string& problem) {
#ifdef _WIN32
  std::FILE* file = std::fopen(path.c_str(), "r+b");
#else
  std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
  if (file == nullptr) {
    problem = path + " cannot be opened to flush it: " + platform::ErrnoText(errno);
    return false;
  }
  // The error has a variable of its own because fclose may change errno before the text is made.
  int error = 0;
  const bool synced = platform::SyncFileToDisk(file, error);
  std::fclose(file);
  if (!synced) problem = path + " cannot be flushed to the disk: " + platform::ErrnoText(error);
  return synced;
}

bool SyncFolder(const std::string& path, std::string& problem) {
  int error = 0;
  if (platform::SyncFolderOf(path, error)) return true;
  problem =
      "the folder of " + path + " cannot be flushed to the disk: " + platform::ErrnoText(error);
  return false;
}

bool CreateFoldersDurably(const fs::path& folder, std::string& problem, const std::string& kind) {
  std::vector<fs::path> missing;
  std::error_code ec;
  // Climbs from the folder to the first ancestor that exists. For a/b/c with only a there, missing
  // holds a/b/c and then a/b; the next loop runs backwards, since a folder needs its parent first.
  for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    // A root is its own parent, so without this stop the climb would not end when the root itself
    // is missing.
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    fs::create_directory(*it, ec);
    // create_directory gives no error for a folder that appeared since the climb, so what counts
    // is that a folder is there, not who made it.
    if (ec || !fs::is_directory(*it)) {
      problem = kind + " " + it->string() + " cannot be created" + (ec ? ": " + ec.message() : "");
      return false;
    }
    if (!SyncFolder(it->string(), problem)) return false;
  }
  // A file already at the name leaves missing empty and passes the loop untouched; it is refused
  // here.
  if (!fs::is_directory(folder, ec)) {
    problem = kind + " " + folder.string() + " is not a folder";
    return false;
  }
  return true;
}

bool NoLinkBelow(const fs::path& root, const fs::path& folder, std::string& problem) {
  const fs::path below = folder.lexically_normal().lexically_relative(root.lexically_normal());
  // Worked out from the text of the paths alone: root /b and folder /b/x/y give x/y, while folder
  // /c gives ../c, which has no part below root to look at.
  if (below.empty() || *below.begin() == "..") return true;
  fs::path p = root;
  for (const fs::path& part : below) {
    if (part == ".") continue;
    p /= part;
    struct stat status {};
    if (lstat(p.c_str(), &status) != 0) return true;
    if (S_ISLNK(status.st_mode)) {
      problem = "the folder " + p.string() + " is a symbolic link, which is not followed";
      return false;
    }
  }
  return true;
}

bool LinkAs(const fs::path& from, const fs::path& to, std::error_code& ec) {
  fs::create_hard_link(from, to, ec);
  return !ec;
}

bool CopyDurably(const fs::path& from, const fs::path& to, std::string& problem) {
  std::error_code ec;
  if (fs::is_symlink(from, ec)) {
    problem = "the original " + from.string() + " is a symbolic link, which is not followed";
    return false;
  }
  if (!fs::copy_file(from, to, fs::copy_options::none, ec)) {
    problem = "the original cannot be copied to " + to.string() + ": " + ec.message();
    fs::remove(to, ec);
    return false;
  }
  fs::last_write_time(to, fs::last_write_time(from, ec), ec);
  // The copy keeps the original's permissions; run by the administrator, its owner too.
  struct stat original {};
  // The owner is set before the mode, since a change of owner may clear the set-user-ID and
  // set-group-ID bits that 07777 carries over with the permissions.
  if (geteuid() == 0 && stat(from.c_str(), &original) == 0 &&
      lchown(to.c_str(), original.st_uid, original.st_gid) == 0)
    chmod(to.c_str(), original.st_mode & 07777);
  if (!SyncFile(to.string(), problem)) {
    fs::remove(to, ec);
    return false;
  }
  return true;
}

bool KeepInBackup(const fs::path& original, const fs::path& wanted, fs::path& kept,
                  std::string& problem) {
  const fs::path folder = wanted.parent_path();
  const std::string name = wanted.filename().string();
  for (int n = 1;; ++n) {
    kept = folder / (n == 1 ? name : NumberedName(name, n));
    std::error_code ec;
    // symlink_status makes a link whose target is gone count as taken. With a.eml and a (2).eml
    // there, n reaches 3 and kept becomes a (3).eml.
    if (fs::exists(fs::symlink_status(kept, ec))) continue;
    if (LinkAs(original, kept, ec)) break;
    // Something took the name after the check above, so the next number is tried. Other failures,
    // such as a backup on another disk, go on to the copy.
    if (ec == std::errc::file_exists) continue;
    if (!CopyDurably(original, kept, problem)) return false;
    break;
  }
  return SyncFolder(kept.string(), problem);
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

bool MoveIntoBackup(const fs::path& file, const fs::path& wanted, std::string& problem) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(wanted, ec))) {
    problem = "the backup folder already holds " + wanted.string();
    return false;
  }
  // The second name is made before the first is removed, so a stop in between leaves the file
  // under both names rather than under none.
  if (LinkAs(file, wanted, ec)) {
    fs::remove(file, ec);
  } else {
    fs::rename(file, wanted, ec);
    // A backup folder on another disk: a copy, then the file goes.
    if (ec == std::errc::cross_device_link && CopyDurably(file, wanted, problem))
      fs::remove(file, ec);
    // Relies on problem being empty on entry: text in it here means that the copy failed, while a
    // failed rename or removal shows in ec.
    if (!problem.empty()) return false;
  }
  if (ec) {
    problem = file.string() + " cannot be moved into the backup folder: " + ec.message();
    return false;
  }
  // One folder gained a name and the other lost one, so both must be flushed for the move to count
  // as done.
  return SyncFolder(wanted.string(), problem) && SyncFolder(file.string(), problem);
}

}  // namespace vantrel::stores
