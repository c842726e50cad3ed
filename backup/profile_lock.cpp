/*
 * Finds the profile folder a mail path lies in and tells whether a running program holds it.
 * ProfileFolderOf climbs until it meets a marker file; ProfileInUse then tests the locks, by
 * opening a file on Windows and through the lock link and .parentlock elsewhere, and describes the
 * holder.
 */
#include "profile_lock.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <cstdio>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace vantrel::backup {

namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 4> kProfileMarks{"prefs.js", ".parentlock", "parent.lock",
                                                   "lock"};

// Looks at a link itself without following it: the target of "lock" is text about a process, not
// an existing file.
bool Present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

#ifndef _WIN32
// The "lock" link names "address:+PID"; a PID that no longer runs is a lock left by a crash.
bool LockLinkHeld(const fs::path& profile, std::string& holder) {
  std::error_code ec;
  const fs::path link = profile / "lock";
  if (!fs::is_symlink(fs::symlink_status(link, ec))) return false;
  const std::string target = fs::read_symlink(link, ec).string();
  if (ec) return false;
  const std::size_t plus = target.rfind(":+");
  long pid = 0;
  // "host:+4242" gives 4242, the 2 skipping ":+". Without that mark pid stays 0 and the lock
  // counts as held.
  if (plus != std::string::npos) pid = std::strtol(target.c_str() + plus + 2, nullptr, 10);
  if (pid <= 0) {
    holder = "its lock " + link.string() + " -> " + target;
    return true;  // a lock of a form not known here counts as held
  }
  // Signal 0 delivers nothing and only checks the process. Just ESRCH proves it gone; EPERM means
  // it runs under another user, so the lock is held.
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  holder = "process " + std::to_string(pid) + " (its lock " + link.string() + ")";
  return true;
}

bool ParentLockHeld(const fs::path& profile, std::string& holder) {
  const fs::path file = profile / ".parentlock";
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = false;
  struct flock query {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  // Asking about a write lock reports another process's read or write lock without taking one.
  // flock is tried as well, since on Linux fcntl does not see its locks.
  if (fcntl(fd, F_GETLK, &query) == 0 && query.l_type != F_UNLCK) {
    held = true;
    holder = "process " + std::to_string(query.l_pid) + " (its lock on " + file.string() + ")";
  } else if (flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    held = true;
    holder = "a program that holds " + file.string();
  } else {
    flock(fd, LOCK_UN);
  }
  close(fd);
  return held;
}
#endif

}  // namespace

std::optional<std::string> ProfileFolderOf(const std::string& mailPath) {
  std::error_code ec;
  fs::path folder = fs::absolute(mailPath, ec).lexically_normal().parent_path();
  for (; !folder.empty(); folder = folder.parent_path()) {
    for (const char* mark : kProfileMarks)
      if (Present(folder / mark)) return folder.string();
    // The root is its own parent, so without this the climb would never end.
    if (folder == folder.parent_path()) break;
  }
  return std::nullopt;
}

bool ProfileInUse(const std::string& profileFolder, std::string& holder) {
  const fs::path profile(profileFolder);
#ifdef _WIN32
  const fs::path file = profile / "parent.lock";
  if (!Present(file)) return false;
  // The running program keeps it open without sharing, so no one else can open it.
  std::FILE* f = _wfopen(file.c_str(), L"rb");
  if (f != nullptr) {
    std::fclose(f);
    return false;
  }
  holder = "a program that holds " + file.string();
  return errno == EACCES;
#else
  // The link is asked first; if it is held, .parentlock is not opened and holder names the link's
  // process.
  return LockLinkHeld(profile, holder) || ParentLockHeld(profile, holder);
#endif
}

}  // namespace vantrel::backup
