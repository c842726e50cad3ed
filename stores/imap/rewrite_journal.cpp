/*
 * Keeps the progress of a rewrite twice: as lines appended to a text file and as the newest entry
 * per message in latest_. Load replays the file into that map, so it has to run before Unfinished
 * can report what earlier runs left. Record writes the file first and the map second. IdentityOf
 * reads a message's header and yields the text that closes a journal line.
 */
#include "rewrite_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ascii_text.h"
#include "backup_mbox.h"
#include "header_fields.h"

namespace vantrel::imap {

namespace {

// Indexed by the value of JournalStep, so the order must follow the enum. Load matches these same
// words, so a renamed one makes existing journals fail as having an unknown step.
constexpr const char* kStepNames[] = {"backed-up", "appended", "deleted", "done"};

}  // namespace

bool RewriteJournal::Load(std::string& error) {
  std::ifstream in(path_);
  if (!in) return true;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream fields(line);
    JournalEntry e;
    std::string step;
    fields >> e.uidValidity >> step >> e.originalUid >> e.originalSize >> e.newSize >> e.newUid;
    if (!fields) {
      // A line cut by a crash is the last one; its step did not happen.
      if (in.peek() == EOF) break;
      error = "the journal " + path_ + " is damaged at line " + std::to_string(number);
      return false;
    }
    // The identity may hold blanks, so it is the rest of the line and not one more word; an absent
    // one stays empty.
    std::getline(fields >> std::ws, e.identity);
    bool known = false;
    for (int s = 0; s < 4; ++s) {
      if (step == kStepNames[s]) {
        e.step = static_cast<JournalStep>(s);
        known = true;
      }
    }
    if (!known) {
      error = "the journal " + path_ + " has an unknown step at line " + std::to_string(number);
      return false;
    }
    // A later line replaces an earlier one for the same message. UIDVALIDITY is part of the key
    // because a UID may mean another message under a new one.
    latest_[{e.uidValidity, e.originalUid}] = e;
  }
  return true;
}

bool RewriteJournal::Record(const JournalEntry& e, bool durable, std::string& error) {
  if (!MakeParentFolders(path_, error)) return false;
  // UIDVALIDITY 7, UID 41, 9000 bytes rewritten as 5200 under UID 58 gives "7 appended 41 9000
  // 5200 58 " and then the identity.
  const std::string line =
      std::to_string(e.uidValidity) + ' ' + kStepNames[static_cast<int>(e.step)] + ' ' +
      std::to_string(e.originalUid) + ' ' + std::to_string(e.originalSize) + ' ' +
      std::to_string(e.newSize) + ' ' + std::to_string(e.newUid) + ' ' + e.identity + '\n';
  const int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  const bool written = fd >= 0 &&
                       write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                       (!durable || fsync(fd) == 0);
  // Saved before close, which can set errno itself.
  const int writeErrno = errno;
  if (fd >= 0) close(fd);
  if (!written) {
    error = "cannot write the journal " + path_ + ": " + std::strerror(writeErrno);
    return false;
  }
  // Reached only after the write, and the flush if asked for, succeeded, so the map never runs
  // ahead of the file.
  latest_[{e.uidValidity, e.originalUid}] = e;
  return true;
}

std::vector<JournalEntry> RewriteJournal::Unfinished() const {
  std::vector<JournalEntry> out;
  for (const auto& [key, entry] : latest_) {
    if (entry.step != JournalStep::Done) out.push_back(entry);
  }
  return out;
}

namespace {

// The first `name` field's value, unfolded, without the blanks at its ends; "" when none.
std::string HeaderValue(std::string_view message, std::string_view name) {
  // npos is the largest size, so min takes whichever blank line comes first; with neither, the
  // whole text counts as header.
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
    // Dropping the line ends unfolds the value and keeps it within one journal line.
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
