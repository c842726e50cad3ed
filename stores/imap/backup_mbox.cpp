#include "backup_mbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

namespace vantrel::imap {

namespace {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::optional<std::time_t> MomentOf(const std::string& internalDate) {
  int day, year, hour, minute, second, zone;
  char month[4] = {};
  char sign = '+';
  if (std::sscanf(internalDate.c_str(), "%d-%3s-%d %d:%d:%d %c%d", &day, month, &year, &hour,
                  &minute, &second, &sign, &zone) != 8)
    return std::nullopt;
  for (int m = 0; m < 12; ++m) {
    if (std::strcmp(month, kMonths[m]) != 0) continue;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = m;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    const long offset = (zone / 100 * 60 + zone % 100) * 60L;
    return timegm(&local) - (sign == '-' ? -offset : offset);
  }
  return std::nullopt;
}

std::string Separator(const std::string& internalDate) {
  const std::time_t moment = MomentOf(internalDate).value_or(std::time(nullptr));
  std::tm utc{};
  gmtime_r(&moment, &utc);
  char date[32];
  std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y", &utc);
  return std::string("From vantrel-backup ") + date + "\n";
}

}  // namespace

std::string MboxrdEscaped(std::string_view message) {
  std::string out;
  out.reserve(message.size() + 64);
  std::size_t start = 0;
  while (start < message.size()) {
    std::size_t end = message.find('\n', start);
    end = end == std::string_view::npos ? message.size() : end + 1;
    const std::string_view line = message.substr(start, end - start);
    const std::size_t quotes = line.find_first_not_of('>');
    if (quotes != std::string_view::npos && line.substr(quotes).starts_with("From ")) out += '>';
    out += line;
    start = end;
  }
  return out;
}

bool SyncPath(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

bool MakeParentFolders(const std::string& path, std::string& error) {
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) return true;
  std::filesystem::create_directories(parent, ec);
  if (ec) {
    error = "cannot create the folder " + parent.string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool AppendToBackup(const std::string& path, std::string_view message,
                    const std::string& internalDate, std::string& error) {
  if (!MakeParentFolders(path, error)) return false;
  const bool isNew = !std::filesystem::exists(path);
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot open the backup " + path + ": " + std::strerror(errno);
    return false;
  }
  // One LF more ends each message: the line end before the next separator belongs to the
  // mbox, so the message's bytes come back exactly, whether or not they end in a line end.
  const std::string text = Separator(internalDate) + MboxrdEscaped(message) + '\n';
  const bool written = WriteAll(fd, text) && fsync(fd) == 0;
  const int writeErrno = errno;
  close(fd);
  if (!written) {
    error = "cannot write the backup " + path + ": " + std::strerror(writeErrno);
    return false;
  }
  if (isNew) SyncPath(std::filesystem::path(path).parent_path().string());
  return true;
}

}  // namespace vantrel::imap
