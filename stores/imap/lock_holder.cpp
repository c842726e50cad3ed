#include "lock_holder.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sstream>

#include "replaces_field.h"

namespace vantrel::imap {

std::string ThisHost() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "unknown";
  return name;
}

std::int64_t NowSeconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

std::string HolderText(const LockHolder& h) {
  return "host=" + TokenEncoded(h.host) + "; pid=" + std::to_string(h.pid) +
         "; time=" + std::to_string(h.time);
}

bool ParseHolder(std::string_view text, LockHolder& h) {
  const std::size_t at = text.find(std::string(kLockField) + ": ");
  if (at == std::string_view::npos) return false;
  std::string line(text.substr(at + std::strlen(kLockField) + 2));
  line = line.substr(0, line.find_first_of("\r\n"));
  for (char& c : line) {
    if (c == ';') c = ' ';
  }
  std::istringstream items(line);
  std::string item;
  int seen = 0;
  while (items >> item) {
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos) return false;
    const std::string name = item.substr(0, equals);
    const std::string value = item.substr(equals + 1);
    try {
      if (name == "host") {
        h.host = TokenDecoded(value).value_or("");
      } else if (name == "pid") {
        h.pid = std::stoll(value);
      } else if (name == "time") {
        h.time = std::stoll(value);
      } else {
        continue;
      }
    } catch (...) {
      return false;
    }
    ++seen;
  }
  return seen == 3;
}

std::string DescribedHolder(const LockHolder& h) {
  char when[32] = {};
  const std::time_t t = static_cast<std::time_t>(h.time);
  std::tm local{};
  localtime_r(&t, &local);
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
  return "process " + std::to_string(h.pid) + " on " + h.host + ", " + when;
}

bool ProcessGone(std::int64_t pid) {
  return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace vantrel::imap
