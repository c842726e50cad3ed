// One run at a time per local mailbox (an mbox file, a Maildir or MH tree), also between
// machines that share its folder: a lock file beside the mailbox, ".NAME.vantrel-lock" in
// the folder that holds it (a dot file, which mail programs take for no mail folder), made
// exclusively (O_EXCL, which a shared folder over NFS honours too). It notes who holds it
// (lock_holder.h) and is touched every minute while the run goes on, so that a lock left by
// a killed run is taken over: at once on this host once its process is gone, from another
// host once it has not been touched for the stale time.
#pragma once

#include <sys/types.h>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch_options.h"

namespace vantrel::batch {

class MailboxLock {
 public:
  MailboxLock() = default;
  ~MailboxLock();
  MailboxLock(const MailboxLock&) = delete;
  MailboxLock& operator=(const MailboxLock&) = delete;

  enum class Outcome { Taken, Busy, NotMade };
  // Takes the lock of `mailbox`, or waits for it with `wait` (telling once that it waits).
  // Busy with the holder in `error`; NotMade where no lock file can be made there.
  Outcome Take(const std::string& mailbox, bool wait,
               const std::function<void(const std::string&)>& say, std::string& error);
  void Release();

  // Where the lock of `mailbox` lies.
  static std::string PathOf(const std::string& mailbox);

 private:
  Outcome TryOnce(std::string& error);
  void Refresh();

  int folder_ = -1;  // the folder the lock file lies in
  std::string name_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::thread refresher_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
};

// The locks of the local mailboxes a run that writes is given. 0 when they are all held
// (or cannot be made, which is told), else 75 with each busy one told.
int TakeMailboxLocks(const BatchOptions& options, std::vector<std::unique_ptr<MailboxLock>>& locks);

}  // namespace vantrel::batch
