#include "restore_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "backup_mbox.h"

namespace vantrel::imap {

namespace {

constexpr const char* kFirstLine = "vantrel-imap-restore-journal 1";
constexpr const char* kStepNames[] = {"appending", "appended", "done"};

}  // namespace

bool RestoreJournal::Load(std::string& error) {
  std::ifstream in(path_);
  if (!in) return true;
  std::string line;
  std::getline(in, line);
  if (line != kFirstLine) {
    error = "the restore journal " + path_ + " is not one this version of vantrel reads";
    return false;
  }
  for (int number = 2; std::getline(in, line); ++number) {
    std::istringstream fields(line);
    RestoreEntry e;
    std::string step;
    fields >> e.uidValidity >> step >> e.cleanedUid >> e.restoredUid >> e.sha256;
    bool known = false;
    for (int s = 0; s < 3; ++s) {
      if (step == kStepNames[s]) {
        e.step = static_cast<RestoreStep>(s);
        known = true;
      }
    }
    if (!fields || !known) {
      // A line cut by a crash is the last one; its step did not happen.
      if (in.peek() == EOF) break;
      error = "the restore journal " + path_ + " is damaged at line " + std::to_string(number);
      return false;
    }
    latest_[{e.uidValidity, e.cleanedUid}] = e;
  }
  return true;
}

bool RestoreJournal::Record(const RestoreEntry& e, std::string& error) {
  if (!MakeParentFolders(path_, error)) return false;
  const int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  const bool isNew = fd >= 0 && lseek(fd, 0, SEEK_END) == 0;
  const std::string text =
      (isNew ? std::string(kFirstLine) + '\n' : std::string()) + std::to_string(e.uidValidity) +
      ' ' + kStepNames[static_cast<int>(e.step)] + ' ' + std::to_string(e.cleanedUid) + ' ' +
      std::to_string(e.restoredUid) + ' ' + e.sha256 + '\n';
  const bool written = fd >= 0 &&
                       write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       fsync(fd) == 0;
  const int writeErrno = errno;
  if (fd >= 0) close(fd);
  if (!written) {
    error = "cannot write the restore journal " + path_ + ": " + std::strerror(writeErrno);
    return false;
  }
  latest_[{e.uidValidity, e.cleanedUid}] = e;
  return true;
}

std::optional<RestoreEntry> RestoreJournal::Of(std::uint32_t uidValidity,
                                               std::uint32_t cleanedUid) const {
  const auto found = latest_.find({uidValidity, cleanedUid});
  if (found == latest_.end()) return std::nullopt;
  return found->second;
}

bool RestoreJournal::Begun(const std::string& sha256) const {
  for (const auto& [key, entry] : latest_) {
    if (entry.sha256 == sha256) return true;
  }
  return false;
}

}  // namespace vantrel::imap
