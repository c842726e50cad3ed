#include "replace_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "durable_files.h"
#include "platform.h"

namespace vantrel::stores {

namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// The journal lies in a folder its owner can write: a link at its name is not followed.
std::string ReadWithoutFollowing(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return text;
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    char block[1 << 14];
    for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;)
      text.append(block, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

}  // namespace

std::vector<JournalEntry> ReplaceJournal::Unfinished() const {
  std::stringstream in(ReadWithoutFollowing(path_));
  std::map<std::string, JournalEntry> begun;
  std::vector<std::string> order;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() == 6 && f[0] == "begin") {
      JournalEntry entry{f[1], f[2], f[3], std::strtoull(f[4].c_str(), nullptr, 10), f[5]};
      if (begun.emplace(f[1], entry).second) order.push_back(f[1]);
    } else if (f.size() == 2 && f[0] == "end") {
      begun.erase(f[1]);
    }
  }
  std::vector<JournalEntry> entries;
  for (const std::string& original : order) {
    const auto it = begun.find(original);
    if (it != begun.end()) entries.push_back(it->second);
  }
  return entries;
}

bool ReplaceJournal::Append(const std::string& line, bool flush, std::string& problem) {
  int fd = -1;
  int error = 0;
  // Something else at the journal's name (a link, a FIFO) is not the journal: its name goes,
  // never followed, and the journal is made anew.
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
              0600);
    error = errno;
    struct stat status {};
    const bool journal = fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (fd >= 0 && !journal) {
      close(fd);
      fd = -1;
      error = EINVAL;
    }
    if (fd < 0 && (error == ELOOP || error == EINVAL)) unlink(path_.c_str());
  }
  if (fd < 0) {
    problem = "the journal " + path_ + " cannot be written: " + platform::ErrnoText(error);
    return false;
  }
  const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  error = errno;
  const bool flushed = !flush || fsync(fd) == 0;
  close(fd);
  if (!written || !flushed) {
    problem = "the journal " + path_ + " cannot be written: " + platform::ErrnoText(error);
    return false;
  }
  return true;
}

bool ReplaceJournal::Begin(const JournalEntry& entry, std::string& problem) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::string line = "begin\t" + entry.original + "\t" + entry.target + "\t" + entry.scratch +
                           "\t" + std::to_string(entry.inode) + "\t" + entry.backup + "\n";
  // The journal's own name must be on the disk before anything it speaks of happens.
  std::error_code ec;
  const bool existed = std::filesystem::exists(std::filesystem::symlink_status(path_, ec));
  if (!Append(line, true, problem)) return false;
  if (!existed && !SyncFolder(path_, problem)) return false;
  ++open_;
  return true;
}

void ReplaceJournal::End(const JournalEntry& entry) {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::string ignored;
  // Not flushed: a lost end only makes the next run look at a message that is done.
  if (Append("end\t" + entry.original + "\n", false, ignored)) --open_;
}

void ReplaceJournal::RemoveWhenDone() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (open_ != 0) return;
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

void ReplaceJournal::Remove() {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::error_code ec;
  std::filesystem::remove(path_, ec);
  open_ = 0;
}

}  // namespace vantrel::stores
