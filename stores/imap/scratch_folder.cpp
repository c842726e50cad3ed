/*
 * Makes a uniquely named folder that lives as long as its object, and writes new files into it.
 * The process id in the name lets a later run tell a dead run's folder from one in use; the
 * constructor clears such remains before making its own. Failure shows as an empty path, which
 * WriteNewFile and the destructor both check.
 */
#include "scratch_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

namespace vantrel::imap {

namespace {

constexpr std::string_view kPrefix = ".vantrel-message-";

// The scratch folders below `near` of runs that no longer exist (killed, or ended by the
// system): each name carries its process's id.
void RemoveLeftOvers(const std::filesystem::path& near) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(near, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kPrefix)) continue;
    const std::string rest = name.substr(kPrefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos) continue;
    char* end = nullptr;
    const long pid = std::strtol(rest.c_str(), &end, 10);
    // The number must reach exactly to the dash: in "4711-Ab3xYz" parsing stops at index 4, where
    // the dash is. Zero and negative ids are refused because kill would take them for process
    // groups.
    if (end != rest.c_str() + dash || pid <= 0) continue;
    // Signal 0 only asks whether the process exists. Any error but ESRCH, such as EPERM for
    // another user's process, means the folder is kept.
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& near) {
  std::error_code ec;
  std::filesystem::create_directories(near, ec);
  {
    static std::mutex mutex;
    static std::set<std::string> looked;
    const std::lock_guard lock(mutex);
    // The clearing is done once per process for each parent folder; the lock covers both the set
    // and the removal, for threads that make scratch folders at once.
    if (looked.insert(near).second) RemoveLeftOvers(near);
  }
  std::string pattern =
      (std::filesystem::path(near) / (std::string(kPrefix) + std::to_string(getpid()) + "-XXXXXX"))
          .string();
  // mkdtemp replaces the X's in place and creates the folder with mode 0700. If the parent could
  // not be created, this fails too and the path stays empty.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string ScratchFolder::WriteNewFile(const std::string& name, std::string_view data) const {
  if (path_.empty()) return "";
  const int folder = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return "";
  const int file =
      ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  ::close(folder);
  if (file < 0) return "";
  bool written = true;
  while (!data.empty()) {
    // A write may take only part of the data, so the loop goes on with what is left; an
    // interrupted call is simply repeated.
    const ssize_t count = ::write(file, data.data(), data.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      written = false;
      break;
    }
    data.remove_prefix(static_cast<std::size_t>(count));
  }
  // Closing can report a write error that came late, so it counts as a failure too. A half-written
  // file stays until the folder is removed.
  if (::close(file) != 0) written = false;
  return written ? (std::filesystem::path(path_) / name).string() : "";
}

std::string ScratchRoot() {
  auto usable = [](const char* folder) {
    return folder != nullptr && *folder != '\0' && access(folder, W_OK) == 0;
  };
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); usable(runtime)) return runtime;
  if (usable("/dev/shm")) return "/dev/shm";
  if (const char* temp = std::getenv("TMPDIR"); usable(temp)) return temp;
  // The last resort is returned without a test; if it is not writable, making the scratch folder
  // fails.
  return "/tmp";
}

}  // namespace vantrel::imap
