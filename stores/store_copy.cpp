/*
 * Builds a store's copy on disk: MakeCopyFolders lays out the folders, then PlaceInCopy and
 * CopyHelperFiles can fill them. PlaceInCopy tries the cheapest way first and falls back to
 * copying the bytes. A failure part way leaves what was already made, and a later call accepts
 * those folders again.
 */
#include "store_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "durable_files.h"
#include "platform.h"

namespace vantrel::stores {

namespace fs = std::filesystem;

bool PlaceInCopy(const std::string& original, const fs::path& target, const std::string& newFile,
                 std::string& problem) {
  std::error_code ec;
  if (!newFile.empty()) {
    // Replaces a file already at `target` in one step; it fails across file systems.
    fs::rename(newFile, target, ec);
    if (ec) problem = "the new message cannot be put in " + target.string() + ": " + ec.message();
    return !ec;
  }
  if (LinkAs(original, target, ec)) return true;
  // Something already holds the name, such as a message placed earlier: it gives way and the link
  // is tried once more.
  if (ec == std::errc::file_exists) {
    fs::remove(target, ec);
    if (LinkAs(original, target, ec)) return true;
  }
  return CopyDurably(original, target, problem);
}

namespace {

bool MakeOwnFolder(const fs::path& folder, const fs::path& like, std::string& problem) {
  struct stat original {};
  // Private to the user when `like` cannot be read.
  const mode_t mode = stat(like.c_str(), &original) == 0 ? (original.st_mode & 07777) : 0700;
  if (mkdir(folder.c_str(), mode) == 0) {
    chmod(folder.c_str(), mode);  // as the original, whatever the umask
    return true;
  }
  // Saved before lstat can overwrite it.
  const int error = errno;
  struct stat there {};
  // lstat does not follow a link, so a link to a folder is refused here, as is another user's
  // folder.
  if (error == EEXIST && lstat(folder.c_str(), &there) == 0 && S_ISDIR(there.st_mode) &&
      there.st_uid == geteuid()) {
    chmod(folder.c_str(), mode);
    return true;
  }
  problem = "the folder " + folder.string() + " cannot be created: " +
            (error != EEXIST          ? platform::ErrnoText(error)
             : S_ISLNK(there.st_mode) ? std::string("a symbolic link is there")
                                      : std::string("something else is there"));
  return false;
}

}  // namespace

bool MakeCopyFolders(const fs::path& original, const fs::path& copy,
                     const std::vector<const char*>& subfolders, std::string& problem) {
  // The folders above the copy, in the copy of an outer store, as the outer store's folders.
  std::vector<fs::path> missing;
  std::error_code ec;
  // Walks up to the first path that exists. For "/m/a.new/b/c.new" with only "/m" there, it
  // collects "/m/a.new/b", then "/m/a.new"; the loop below goes backwards, as a parent must exist
  // before its child.
  for (fs::path p = copy.parent_path(); !p.empty() && !fs::exists(fs::symlink_status(p, ec));
       p = p.parent_path()) {
    missing.push_back(p);
    // The root is its own parent, so the walk would not end there.
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (!MakeOwnFolder(*it, original.parent_path(), problem)) return false;
  if (!MakeOwnFolder(copy, original, problem)) return false;
  for (const char* sub : subfolders) {
    const fs::path ownSub = original / sub;
    // A subfolder the original lacks is still made, with the mode of the original's top folder.
    if (!MakeOwnFolder(copy / sub, fs::is_directory(ownSub, ec) ? ownSub : original, problem))
      return false;
  }
  return true;
}

void CopyHelperFiles(const fs::path& from, const fs::path& to,
                     const std::vector<const char*>& names) {
  for (const char* name : names) {
    std::error_code ec;
    // Links are passed over, not followed. A copy that fails is not reported, and the next name is
    // still tried.
    if (fs::is_regular_file(fs::symlink_status(from / name, ec)))
      fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing, ec);
  }
}

}  // namespace vantrel::stores
