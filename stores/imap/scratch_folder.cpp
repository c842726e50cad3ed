/*
 * Makes a uniquely named folder and removes it with its contents on destruction, writes whole
 * files, and chooses a root for such folders by taking the first writable candidate.
 */
#include "scratch_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace vantrel::imap {

ScratchFolder::ScratchFolder(const std::string& near) {
  std::error_code ec;
  std::filesystem::create_directories(near, ec);
  std::string pattern = (std::filesystem::path(near) / ".vantrel-message-XXXXXX").string();
  // mkdtemp replaces the X's inside pattern's own buffer. On failure path_ stays empty, and the
  // destructor then removes nothing.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

bool WriteWholeFile(const std::string& path, std::string_view data) {
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  // Flushed before the state is read, so that an error on buffered data, such as a full disk, is
  // reported too.
  return static_cast<bool>(out.flush());
}

std::string ScratchRoot() {
  auto usable = [](const char* folder) {
    return folder != nullptr && *folder != '\0' && access(folder, W_OK) == 0;
  };
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); usable(runtime)) return runtime;
  if (usable("/dev/shm")) return "/dev/shm";
  if (const char* temp = std::getenv("TMPDIR"); usable(temp)) return temp;
  return "/tmp";
}

}  // namespace vantrel::imap
