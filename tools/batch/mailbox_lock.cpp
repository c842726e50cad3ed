#include "mailbox_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "exit_status.h"
#include "imap_address.h"
#include "lock_holder.h"

namespace vantrel::batch {

namespace {

namespace fs = std::filesystem;

constexpr auto kRefreshEvery = std::chrono::minutes(1);
constexpr auto kRetryEvery = std::chrono::seconds(3);
// How long a lock file without its note may be a run between its two steps.
constexpr std::int64_t kNoteGraceSeconds = 5;

std::int64_t ModifiedSeconds(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

std::string Busy(const imap::LockHolder& holder, bool noted) {
  return "the mailbox is busy: another run works on it (" +
         (noted ? imap::DescribedHolder(holder) : std::string("one that is taking its lock")) +
         "); run again later, or with --wait";
}

}  // namespace

std::string MailboxLock::PathOf(const std::string& mailbox) {
  std::error_code ec;
  fs::path path = fs::weakly_canonical(fs::absolute(mailbox), ec);
  if (ec) path = fs::absolute(mailbox).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  // Appended piece by piece: GCC 12 takes "." + a temporary for an overlapping copy.
  std::string name = ".";
  name += path.filename().string();
  name += ".vantrel-lock";
  return (path.parent_path() / name).string();
}

MailboxLock::~MailboxLock() {
  Release();
}

MailboxLock::Outcome MailboxLock::Take(const std::string& mailbox, bool wait,
                                       const std::function<void(const std::string&)>& say,
                                       std::string& error) {
  const fs::path path = PathOf(mailbox);
  name_ = path.filename().string();
  folder_ = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder_ < 0) {
    error = mailbox + ": no lock can be made in " + path.parent_path().string() + ": " +
            std::strerror(errno);
    return Outcome::NotMade;
  }
  bool told = false;
  for (;;) {
    const Outcome outcome = TryOnce(error);
    if (outcome != Outcome::Taken) error = mailbox + ": " + error;
    if (outcome != Outcome::Busy || !wait) return outcome;
    if (!told) say(error + "; waiting");
    told = true;
    std::this_thread::sleep_for(kRetryEvery);
  }
}

MailboxLock::Outcome MailboxLock::TryOnce(std::string& error) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Exclusive: never through a link, never over a file that is there.
    fd_ = openat(folder_, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      struct stat st {};
      fstat(fd_, &st);
      device_ = st.st_dev;
      inode_ = st.st_ino;
      const std::string note = std::string(imap::kLockField) + ": " +
                               imap::HolderText({imap::ThisHost(), getpid(), imap::NowSeconds()}) +
                               "\n";
      if (write(fd_, note.data(), note.size()) < 0) {
        // The lock holds without its note; a second run only says less of it.
      }
      stopping_ = false;
      started_ = false;
      refresher_ = std::thread([this] { Refresh(); });
      // Not before the refresher waits, holding nothing: a process forked for a store's owner
      // (owner_run.cpp) would take a lock it held, the allocator's among them, for ever.
      std::unique_lock lock(mutex_);
      stop_.wait(lock, [this] { return started_; });
      return Outcome::Taken;
    }
    if (errno != EEXIST) {
      error = "the lock " + name_ + " cannot be made: " + std::strerror(errno);
      return Outcome::NotMade;
    }
    const int held = openat(folder_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (held < 0) continue;  // gone meanwhile: made again
    struct stat st {};
    char text[512] = {};
    const bool regular = fstat(held, &st) == 0 && S_ISREG(st.st_mode);
    const bool read = regular && pread(held, text, sizeof text - 1, 0) > 0;
    close(held);
    if (!regular) {
      error = "the lock " + name_ + " is no file; remove it where no run works on the mailbox";
      return Outcome::NotMade;
    }
    imap::LockHolder holder;
    const bool noted = read && imap::ParseHolder(text, holder);
    const std::int64_t touched = std::max(ModifiedSeconds(st), noted ? holder.time : 0);
    const std::int64_t age = imap::NowSeconds() - touched;
    const bool stale = noted ? age > imap::kLockStaleSeconds || (holder.host == imap::ThisHost() &&
                                                                 imap::ProcessGone(holder.pid))
                             : age > kNoteGraceSeconds;
    if (!stale) {
      error = Busy(holder, noted);
      return Outcome::Busy;
    }
    // Moved aside first: of two runs that found it stale only one can, and the other finds
    // the lock of the one. One made anew meanwhile (another file) goes back.
    const std::string aside = name_ + "-stale-" + std::to_string(getpid());
    if (renameat(folder_, name_.c_str(), folder_, aside.c_str()) != 0) continue;
    struct stat moved {};
    if (fstatat(folder_, aside.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 &&
        (moved.st_dev != st.st_dev || moved.st_ino != st.st_ino)) {
      renameat(folder_, aside.c_str(), folder_, name_.c_str());
      continue;
    }
    unlinkat(folder_, aside.c_str(), 0);
  }
  error = "the lock " + name_ +
          " cannot be taken; where no other run works on the mailbox, remove that file";
  return Outcome::NotMade;
}

void MailboxLock::Refresh() {
  std::unique_lock lock(mutex_);
  started_ = true;
  stop_.notify_all();
  while (!stop_.wait_for(lock, kRefreshEvery, [this] { return stopping_; })) {
    // A shared folder's server sets the time itself, so every host judges it alike.
    futimens(fd_, nullptr);
  }
}

void MailboxLock::Release() {
  if (refresher_.joinable()) {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_.notify_all();
    refresher_.join();
  }
  if (fd_ >= 0) {
    // Only the lock this run made: one taken over from it (the run was thought gone) stays.
    struct stat st {};
    if (fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == device_ &&
        st.st_ino == inode_)
      unlinkat(folder_, name_.c_str(), 0);
    close(fd_);
    fd_ = -1;
  }
  if (folder_ >= 0) close(folder_);
  folder_ = -1;
}

int TakeMailboxLocks(const BatchOptions& options,
                     std::vector<std::unique_ptr<MailboxLock>>& locks) {
  if (options.mode == BatchMode::List || options.dryRun) return kExitDone;
  const auto say = [](const std::string& text) {
    std::fprintf(stderr, "vantrel-batch: %s\n", text.c_str());
  };
  // In one order, so that two runs given the same mailboxes with --wait never wait for
  // each other.
  std::vector<std::pair<std::string, std::string>> mailboxes;  // lock path, mailbox
  for (const std::string& path : options.paths) {
    if (!imap::LooksLikeImapAddress(path)) mailboxes.emplace_back(MailboxLock::PathOf(path), path);
  }
  std::sort(mailboxes.begin(), mailboxes.end());
  int status = kExitDone;
  std::string last;
  for (const auto& [lockPath, mailbox] : mailboxes) {
    if (lockPath == last) continue;  // given twice
    last = lockPath;
    auto lock = std::make_unique<MailboxLock>();
    std::string error;
    switch (lock->Take(mailbox, options.waitForLock, say, error)) {
      case MailboxLock::Outcome::Taken:
        locks.push_back(std::move(lock));
        break;
      case MailboxLock::Outcome::Busy:
        say(error);
        status = kExitRetryLater;
        break;
      case MailboxLock::Outcome::NotMade:
        // A folder no one may write in beside the mailbox (a read-only share): the run
        // goes on, kept apart from no other.
        say(error + "; the run goes on without the lock");
        break;
    }
  }
  if (status != kExitDone) locks.clear();
  return status;
}

}  // namespace vantrel::batch
