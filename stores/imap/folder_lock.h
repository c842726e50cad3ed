// One run at a time per folder of an account. Locally a lock file in the state folder, held
// with flock (the system lets it go when the process ends, however it ends); on the server a
// lock folder, since a CREATE of a folder that exists fails and the server decides which of
// two runs created it. The lock folder holds one message that says who holds it (host,
// process, time, refreshed while the run goes on), so that a lock left by a run that
// crashed is found stale: by its process where it is of this host, by its age elsewhere.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "imap_session.h"
#include "lock_holder.h"

namespace vantrel::imap {

// The server's name of a folder's lock folder, and whether a folder is one.
std::string LockFolderName(const std::string& account, const std::string& folderKey);
bool IsLockFolderName(const std::string& folder);

class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  enum class Outcome { Taken, Busy, Failed };
  // Takes both locks, or waits for them with `wait`. Busy (with the holder in `error`) when
  // another run holds one; Failed with the reason otherwise.
  Outcome Take(ImapSession& session, const std::string& lockPath, const std::string& account,
               const std::string& folderKey, bool wait,
               const std::function<void(const std::string&)>& say, std::string& error);
  // Tells the server the lock is still held, now and then.
  void Refresh();
  // Lets both go; also done when the lock ends.
  void Release();

 private:
  Outcome TakeLocal(const std::string& lockPath, std::string& error);
  Outcome TakeOnServer(std::string& error);
  bool WriteHolder(std::string& error);
  // The newest note of a lock folder, and the folder's UIDVALIDITY (0 where it is gone).
  bool ReadHolder(const std::string& folder, LockHolder& holder, bool& empty,
                  std::uint32_t& uidValidity, std::string& error);

  ImapSession* session_ = nullptr;
  std::function<void(const std::string&)> say_;
  std::string folder_;  // the lock folder, "" while none is held
  int fd_ = -1;
  std::chrono::steady_clock::time_point refreshed_;
};

}  // namespace vantrel::imap
