#include "message_count.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "mbox_separator.h"

namespace vantrel {

namespace {

// A separator's date comes within its first bytes; a longer line is only cut for the look.
constexpr std::size_t kSeparatorPrefix = 1024;
constexpr std::uintmax_t kCountedAtOnce = std::uintmax_t{32} << 20;

}  // namespace

std::int64_t CountMessagesInMailFile(const std::string& path, const std::atomic<bool>* stop) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  std::vector<char> block(std::size_t{1} << 20);
  std::string line;  // the start of the current line, up to kSeparatorPrefix bytes
  bool first = true;
  bool atLineStart = true;
  std::int64_t count = 0;
  const auto lineEnded = [&] {
    const std::string_view text(line);
    if (first ? OpensMailFile(text) : IsMessageSeparator(text)) ++count;
    first = false;
    line.clear();
  };
  for (;;) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
      std::fclose(file);
      return -1;
    }
    const std::size_t got = std::fread(block.data(), 1, block.size(), file);
    if (got == 0) break;
    const char* at = block.data();
    const char* end = at + got;
    while (at < end) {
      const char* newline = static_cast<const char*>(std::memchr(at, '\n', end - at));
      const char* stop = newline != nullptr ? newline : end;
      // Only a line that begins with "F" can be a separator: the others are skipped whole.
      if ((atLineStart ? *at == 'F' : !line.empty()) && line.size() < kSeparatorPrefix)
        line.append(at, std::min<std::size_t>(stop - at, kSeparatorPrefix - line.size()));
      if (newline == nullptr) {
        atLineStart = false;
        break;
      }
      if (line.empty()) {
        first = false;
      } else {
        lineEnded();
      }
      atLineStart = true;
      at = newline + 1;
    }
  }
  if (!line.empty()) lineEnded();
  std::fclose(file);
  return count;
}

void MessageCounter::Start(const std::string& path) {
  Stop();
  stop_ = false;
  count_ = -1;
  // A small file is counted at once (a few milliseconds), a large one beside the run.
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec && size <= kCountedAtOnce) {
    count_ = CountMessagesInMailFile(path);
    return;
  }
  thread_ = std::thread([this, path] { count_ = CountMessagesInMailFile(path, &stop_); });
}

void MessageCounter::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::optional<std::int64_t> MessageCounter::Count() const {
  const std::int64_t count = count_.load();
  if (count < 0) return std::nullopt;
  return count;
}

std::string GroupedNumber(std::int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), 1, ',');
  if (n < 0) digits.insert(0, 1, '-');
  return digits;
}

}  // namespace vantrel
