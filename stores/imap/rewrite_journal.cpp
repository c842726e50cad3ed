#include "rewrite_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ascii_text.h"
#include "backup_mbox.h"
#include "header_fields.h"
#include "replaces_field.h"

namespace vantrel::imap {

namespace {

constexpr const char* kStepNames[] = {"backed-up", "appended", "deleted", "done"};
constexpr const char* kJournalName = "vantrel-imap-journal";
constexpr int kJournalVersion = 2;

// A list as one token: its items joined by line ends, then encoded; "-" for none.
std::string ListToken(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) joined += (joined.empty() ? "" : "\n") + item;
  return joined.empty() ? "-" : TokenEncoded(joined);
}

bool ListOfToken(const std::string& token, std::vector<std::string>& items) {
  items.clear();
  if (token == "-") return true;
  const std::optional<std::string> joined = TokenDecoded(token);
  if (!joined) return false;
  std::size_t start = 0;
  while (start <= joined->size()) {
    const std::size_t end = std::min(joined->find('\n', start), joined->size());
    items.push_back(joined->substr(start, end - start));
    start = end + 1;
  }
  return true;
}

bool ReadTokens(const std::string& sha, const std::string& flags, const std::string& date,
                const std::string& labels, JournalEntry& e) {
  const std::optional<std::string> decodedDate = TokenDecoded(date);
  if (!decodedDate) return false;
  e.sha256 = sha == "-" ? std::string() : sha;
  e.internalDate = *decodedDate == "-" ? std::string() : *decodedDate;
  return ListOfToken(flags, e.flags) && ListOfToken(labels, e.labels);
}

}  // namespace

bool RewriteJournal::Load(const std::vector<std::string>& earlier, std::string& error) {
  for (const std::string& path : earlier) {
    if (path != path_ && !LoadOne(path, error)) return false;
  }
  return LoadOne(path_, error);
}

bool RewriteJournal::LoadOne(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) return true;
  std::string line;
  int version = 1;
  if (in.peek() == 'v') {
    std::getline(in, line);
    std::istringstream head(line);
    std::string name;
    head >> name >> version;
    if (name != kJournalName || !head) {
      error = "the journal " + path + " is damaged at line 1";
      return false;
    }
    if (version > kJournalVersion) {
      error = "the journal " + path + " was written by a newer version of vantrel (format " +
              std::to_string(version) + ")";
      return false;
    }
  }
  for (int number = version == 1 ? 1 : 2; std::getline(in, line); ++number) {
    std::istringstream fields(line);
    JournalEntry e;
    std::string step;
    fields >> e.uidValidity >> step >> e.originalUid >> e.originalSize >> e.newSize >> e.newUid;
    std::string sha, flags, date, labels;
    if (version >= 2) fields >> sha >> flags >> date >> labels;
    if (!fields) {
      // A line cut by a crash is the last one; its step did not happen.
      if (in.peek() == EOF) break;
      error = "the journal " + path + " is damaged at line " + std::to_string(number);
      return false;
    }
    std::getline(fields >> std::ws, e.identity);
    bool known = false;
    for (int s = 0; s < 4; ++s) {
      if (step == kStepNames[s]) {
        e.step = static_cast<JournalStep>(s);
        known = true;
      }
    }
    if (version >= 2 && known) known = ReadTokens(sha, flags, date, labels, e);
    if (!known) {
      error = "the journal " + path + " has an unknown step at line " + std::to_string(number);
      return false;
    }
    latest_[{e.uidValidity, e.originalUid}] = e;
    if (!e.sha256.empty()) described_[{e.uidValidity, e.originalUid}] = e;
  }
  return true;
}

bool RewriteJournal::Record(const JournalEntry& e, bool durable, std::string& error) {
  if (!MakeParentFolders(path_, error)) return false;
  const std::string line = std::to_string(e.uidValidity) + ' ' +
                           kStepNames[static_cast<int>(e.step)] + ' ' +
                           std::to_string(e.originalUid) + ' ' + std::to_string(e.originalSize) +
                           ' ' + std::to_string(e.newSize) + ' ' + std::to_string(e.newUid) + ' ' +
                           (e.sha256.empty() ? "-" : e.sha256) + ' ' + ListToken(e.flags) + ' ' +
                           (e.internalDate.empty() ? "-" : TokenEncoded(e.internalDate)) + ' ' +
                           ListToken(e.labels) + ' ' + e.identity + '\n';
  const int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  struct stat status {};
  const bool isNew = fd >= 0 && fstat(fd, &status) == 0 && status.st_size == 0;
  const std::string text =
      (isNew ? std::string(kJournalName) + ' ' + std::to_string(kJournalVersion) + '\n' : "") +
      line;
  const bool written = fd >= 0 &&
                       write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       (!(durable || isNew) || fsync(fd) == 0);
  const int writeErrno = errno;
  if (fd >= 0) close(fd);
  if (!written) {
    error = "cannot write the journal " + path_ + ": " + std::strerror(writeErrno);
    return false;
  }
  latest_[{e.uidValidity, e.originalUid}] = e;
  if (!e.sha256.empty()) described_[{e.uidValidity, e.originalUid}] = e;
  return true;
}

std::vector<JournalEntry> RewriteJournal::Unfinished() const {
  std::vector<JournalEntry> out;
  for (const auto& [key, entry] : latest_) {
    if (entry.step != JournalStep::Done) out.push_back(entry);
  }
  return out;
}

std::vector<JournalEntry> RewriteJournal::LatestDescribed() const {
  std::vector<JournalEntry> out;
  for (const auto& [key, entry] : described_) out.push_back(entry);
  return out;
}

namespace {

// The first `name` field's value, unfolded, without the blanks at its ends; "" when none.
std::string HeaderValue(std::string_view message, std::string_view name) {
  const std::size_t crlfEnd = message.find("\r\n\r\n");
  const std::size_t lfEnd = message.find("\n\n");
  const std::string_view header = message.substr(0, std::min(crlfEnd, lfEnd));
  std::string value;
  bool found = false;
  ForEachHeaderField(header, [&](std::string_view field) {
    const std::size_t colon = field.find(':');
    if (found || colon == std::string_view::npos ||
        AsciiLowerCopy(field.substr(0, colon)) != AsciiLowerCopy(name))
      return;
    found = true;
    for (char c : FieldBody(field)) {
      if (c != '\r' && c != '\n') value += c;
    }
  });
  const std::size_t first = value.find_first_not_of(" \t");
  const std::size_t last = value.find_last_not_of(" \t");
  return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

}  // namespace

std::string IdentityOf(std::string_view message) {
  // A Date field is close to unique among messages of one size; it stands in for a missing
  // Message-ID.
  for (const char* name : {"Message-ID", "Date"}) {
    const std::string value = HeaderValue(message, name);
    if (!value.empty()) return std::string(name) + ":" + value;
  }
  return {};
}

}  // namespace vantrel::imap
