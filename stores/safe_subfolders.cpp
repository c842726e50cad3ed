/*
 * Creates a chain of folders below an existing root, one component at a time, and refuses a link
 * or a file where a folder belongs. Outside Windows each step starts from the open descriptor of
 * the folder before it, so renaming a parent midway does not redirect the rest; on Windows each
 * longer path is checked by name. Folders made before a failure stay.
 */
#include "safe_subfolders.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantrel::stores {

#ifdef _WIN32

bool MakeSubfoldersBelow(const std::string& root, const std::vector<std::string>& components,
                         std::string& problem) {
  namespace fs = std::filesystem;
  fs::path path = root;
  for (const std::string& component : components) {
    path /= component;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (fs::is_symlink(status) || (fs::exists(status) && !fs::is_directory(status))) {
      problem = path.string() + " is no folder";
      return false;
    }
    // create_directory also returns false, without an error, when the folder has appeared
    // meanwhile, so ec decides.
    if (!fs::exists(status) && !fs::create_directory(path, ec) && ec) {
      problem = "cannot create the folder " + path.string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

#else

bool MakeSubfoldersBelow(const std::string& root, const std::vector<std::string>& components,
                         std::string& problem) {
  int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    problem = "cannot open the folder " + root + ": " + platform::ErrnoText(errno);
    return false;
  }
  std::string path = root;
  bool ok = true;
  for (const std::string& component : components) {
    path += "/" + component;
    bool made = ::mkdirat(folder, component.c_str(), 0700) == 0;
    // A name that exists passes here; the openat below finds out whether it is a folder.
    if (!made && errno != EEXIST) {
      problem = "cannot create the folder " + path + ": " + platform::ErrnoText(errno);
      ok = false;
      break;
    }
    // O_NOFOLLOW: a link of that name, made by anyone, is not gone through.
    const int next =
        ::openat(folder, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const int error = errno;
      problem = path + (error == ELOOP || error == ENOTDIR ? " is no folder (a link or a file)"
                                                           : ": " + platform::ErrnoText(error));
      ok = false;
      break;
    }
    // The new entry is recorded in the parent, so the parent is flushed, while its descriptor is
    // still open.
    if (made) ::fsync(folder);
    ::close(folder);
    folder = next;
  }
  ::close(folder);
  return ok;
}

#endif

}  // namespace vantrel::stores
