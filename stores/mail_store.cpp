#include "mail_store.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vantrel::stores {

bool BeginsWithHeaderField(const std::string& file) {
  // A file of the store, never through a link; a header field's name is far shorter.
  const std::string head = FileHead(file, 1 << 16, true);
  const std::string line = head.substr(0, head.find('\n'));
  if (line.empty()) return false;
  const std::size_t colon = line.find(':');
  if (colon == 0 || colon == std::string::npos) return false;
  return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](char c) { return c > ' ' && c < 127; });
}

bool MessageGone(const StoredMessage& message) {
  std::error_code ec;
  return !std::filesystem::exists(std::filesystem::symlink_status(message.path, ec));
}

}  // namespace vantrel::stores
