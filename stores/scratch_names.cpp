#include "scratch_names.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <atomic>
#include <filesystem>
#include <system_error>

namespace vantrel::stores {

namespace fs = std::filesystem;

std::string ScratchPathIn(const std::string& folder, const std::string& prefix) {
  static std::atomic<unsigned long> counter{0};
  return (fs::path(folder) / (prefix + std::to_string(getpid()) + "-" + std::to_string(++counter)))
      .string();
}

bool IsScratchName(const std::string& name, const std::string& prefix) {
  return name.rfind(prefix, 0) == 0;
}

bool ScratchOfARunningProcess(const std::string& name, const std::string& prefix) {
  const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
  if (pid <= 0) return false;
  if (pid == static_cast<long>(getpid())) return true;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void TakeModeAndTimeOf(const std::string& original, const std::string& file) {
  std::error_code ec;
  const fs::perms mode = fs::status(original, ec).permissions();
  if (!ec) fs::permissions(file, mode, ec);
  const fs::file_time_type time = fs::last_write_time(original, ec);
  if (!ec) fs::last_write_time(file, time, ec);
}

}  // namespace vantrel::stores
