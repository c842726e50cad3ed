/*
 * Names a run's work files and clears those whose process is gone. ScratchPathIn writes the
 * process ID into the name and ScratchOfARunningProcess reads it back, so RemoveStaleScratch needs
 * no other record to tell live files from stale ones. TakeModeAndTimeOf works apart from these,
 * and a step that fails there is passed over without a report.
 */
#include "scratch_names.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>
#include <system_error>

namespace vantrel::stores {

namespace fs = std::filesystem;

std::string ScratchPathIn(const std::string& folder, const std::string& prefix) {
  static std::atomic<unsigned long> counter{0};
  // The random part keeps the name from being foreseen by whoever else can write the
  // folder; the file is created exclusively besides.
  static thread_local std::random_device random;
  char tail[17];
  std::snprintf(tail, sizeof tail, "%08x%08x", random(), random());
  return (fs::path(folder) /
          (prefix + std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" + tail))
      .string();
}

bool IsScratchName(const std::string& name, const std::string& prefix) {
  return name.rfind(prefix, 0) == 0;
}

bool ScratchOfARunningProcess(const std::string& name, const std::string& prefix) {
  // `name` must already start with `prefix`: with "new-", the name "new-1234-7-..." gives 1234, as
  // strtol stops at the dash. No digits give 0.
  const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
  // kill takes 0 and negative numbers for process groups.
  if (pid <= 0) return false;
  if (pid == static_cast<long>(getpid())) return true;
  // Signal 0 only asks whether the process exists; EPERM means it does, under another user.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void RemoveStaleScratch(const std::string& folder, const std::string& prefix,
                        const std::vector<std::string>& keep) {
  std::error_code ec;
  // Collected first, so that nothing is removed under the running iterator. `keep` is compared as
  // text: its paths must spell the folder as `folder` does.
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (IsScratchName(name, prefix) && !ScratchOfARunningProcess(name, prefix) &&
        std::find(keep.begin(), keep.end(), it->path().string()) == keep.end())
      stale.push_back(it->path());
  }
  for (const fs::path& path : stale) fs::remove(path, ec);
}

void TakeModeAndTimeOf(const std::string& original, const std::string& file) {
  // Run by the administrator over a user's mail, the new message stays the user's.
  struct stat owner {};
  if (stat(original.c_str(), &owner) == 0 && owner.st_uid != geteuid()) [[maybe_unused]]
    const int ignored = chown(file.c_str(), owner.st_uid, owner.st_gid);
  std::error_code ec;
  // After chown, which can clear the set-ID bits.
  const fs::perms mode = fs::status(original, ec).permissions();
  if (!ec) fs::permissions(file, mode, ec);
  const fs::file_time_type time = fs::last_write_time(original, ec);
  if (!ec) fs::last_write_time(file, time, ec);
}

}  // namespace vantrel::stores
