#include "rewrite_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ascii_text.h"
#include "backup_mbox.h"
#include "header_fields.h"

namespace vantrel::imap {

namespace {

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
    std::getline(fields >> std::ws, e.messageId);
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
    latest_[{e.uidValidity, e.originalUid}] = e;
  }
  return true;
}

bool RewriteJournal::Record(const JournalEntry& e, bool durable, std::string& error) {
  if (!MakeParentFolders(path_, error)) return false;
  const std::string line =
      std::to_string(e.uidValidity) + ' ' + kStepNames[static_cast<int>(e.step)] + ' ' +
      std::to_string(e.originalUid) + ' ' + std::to_string(e.originalSize) + ' ' +
      std::to_string(e.newSize) + ' ' + std::to_string(e.newUid) + ' ' + e.messageId + '\n';
  const int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  const bool written = fd >= 0 &&
                       write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                       (!durable || fsync(fd) == 0);
  const int writeErrno = errno;
  if (fd >= 0) close(fd);
  if (!written) {
    error = "cannot write the journal " + path_ + ": " + std::strerror(writeErrno);
    return false;
  }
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

std::string MessageIdOf(const std::string& message) {
  const std::size_t end = message.find("\r\n\r\n");
  const std::string_view header = std::string_view(message).substr(0, end);
  std::string id;
  ForEachHeaderField(header, [&](std::string_view field) {
    if (!id.empty() || !AsciiLowerCopy(field.substr(0, 11)).starts_with("message-id:")) return;
    for (char c : FieldBody(field)) {
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') id += c;
    }
  });
  return id;
}

}  // namespace vantrel::imap
