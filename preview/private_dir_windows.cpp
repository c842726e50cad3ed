#include <windows.h>

#include <random>

#include "private_dir.h"

namespace vantrel::platform {

// The user's temporary directory is already closed to other users by its inherited access
// list; the random name keeps two instances apart, and CreateDirectoryA never reuses a name.
std::string CreatePrivateDirectory(const std::string& parent, const std::string& prefix) {
  std::random_device seed;
  std::mt19937 random(seed());
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = parent;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += prefix;
    for (int i = 0; i < 6; ++i) path += kDigits[random() % (sizeof kDigits - 1)];
    if (CreateDirectoryA(path.c_str(), nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

}  // namespace vantrel::platform
