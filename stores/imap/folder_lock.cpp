#include "folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sstream>
#include <thread>

#include "backup_mbox.h"
#include "lock_holder.h"
#include "replaces_field.h"
#include "sha256.h"

namespace vantrel::imap {

namespace {

constexpr const char* kLockPrefix = "vantrel-lock-";
// How long a lock folder without its holder's message may be a run between its two steps.
constexpr auto kHolderGrace = std::chrono::seconds(5);
constexpr auto kRetryEvery = std::chrono::seconds(3);
constexpr auto kRefreshEvery = std::chrono::minutes(5);

std::string Busy(const LockHolder& h) {
  return "the folder is busy: another run works on it (" + DescribedHolder(h) +
         "); run again later, or with --wait";
}

}  // namespace

std::string LockFolderName(const std::string& account, const std::string& folderKey) {
  return kLockPrefix + stores::Sha256Hex(account + "\n" + folderKey).substr(0, 16);
}

bool IsLockFolderName(const std::string& folder) {
  return folder.starts_with(kLockPrefix);
}

FolderLock::~FolderLock() {
  Release();
}

FolderLock::Outcome FolderLock::Take(ImapSession& session, const std::string& lockPath,
                                     const std::string& account, const std::string& folderKey,
                                     bool wait, const std::function<void(const std::string&)>& say,
                                     std::string& error) {
  session_ = &session;
  say_ = say;
  bool told = false;
  for (;;) {
    Outcome outcome = TakeLocal(lockPath, error);
    if (outcome == Outcome::Taken) {
      folder_ = LockFolderName(account, folderKey);
      outcome = TakeOnServer(error);
      if (outcome != Outcome::Taken) {
        folder_.clear();
        Release();
      }
    }
    if (outcome != Outcome::Busy || !wait) return outcome;
    if (!told) say(error + "; waiting");
    told = true;
    std::this_thread::sleep_for(kRetryEvery);
  }
}

FolderLock::Outcome FolderLock::TakeLocal(const std::string& lockPath, std::string& error) {
  if (!MakeParentFolders(lockPath, error)) return Outcome::Failed;
  fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    error = "cannot open the lock " + lockPath + ": " + std::strerror(errno);
    return Outcome::Failed;
  }
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    error = "cannot lock " + lockPath + ": " + std::strerror(errno);
    char text[512] = {};
    LockHolder holder;
    if (held && pread(fd_, text, sizeof text - 1, 0) > 0 && ParseHolder(text, holder))
      error = Busy(holder);
    else if (held)
      error =
          "the folder is busy: another run on this computer works on it; run again later, "
          "or with --wait";
    close(fd_);
    fd_ = -1;
    return held ? Outcome::Busy : Outcome::Failed;
  }
  const std::string text =
      std::string(kLockField) + ": " + HolderText({ThisHost(), getpid(), NowSeconds()}) + "\n";
  if (ftruncate(fd_, 0) != 0 || pwrite(fd_, text.data(), text.size(), 0) < 0) {
    // The lock holds without its note; a second run only says less about it.
  }
  return Outcome::Taken;
}

FolderLock::Outcome FolderLock::TakeOnServer(std::string& error) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    bool existed = false;
    if (session_->CreateFolder(folder_, existed, error)) {
      // Without its note (a mailbox over its quota takes no message) the lock still keeps
      // others out while the run works; they take it for stale only once it is older.
      std::string noted;
      if (!WriteHolder(noted) && session_->ConnectionLost()) {
        error = noted;
        return Outcome::Failed;
      }
      return Outcome::Taken;
    }
    if (!existed) {
      // A server that throttles says nothing of the folder: the run waits and comes back.
      if (session_->ConnectionLost() || session_->LastThrottleSign().throttled)
        return Outcome::Failed;
      // A server that takes no folder there (a namespace below INBOX) still gets the run,
      // held by the lock of this computer.
      say_("the server refuses the lock folder \"" + folder_ + "\" (" + error +
           "): only runs on this computer are kept out of the folder");
      folder_.clear();
      return Outcome::Taken;
    }
    LockHolder holder;
    bool empty = false;
    std::uint32_t judged = 0;
    if (!ReadHolder(folder_, holder, empty, judged, error)) return Outcome::Failed;
    if (empty) {
      // A run between its CREATE and its note, or one that ended there.
      std::this_thread::sleep_for(kHolderGrace);
      if (!ReadHolder(folder_, holder, empty, judged, error)) return Outcome::Failed;
    }
    if (judged == 0) continue;  // gone meanwhile: CREATE again
    const bool stale = empty || NowSeconds() - holder.time > kLockStaleSeconds ||
                       (holder.host == ThisHost() && ProcessGone(holder.pid));
    if (!stale) {
      error = Busy(holder);
      return Outcome::Busy;
    }
    // Renamed away first: of two runs that found it stale, only one can, and the other
    // finds the lock of the one when it tries again. A lock folder is known by its
    // UIDVALIDITY, which a RENAME keeps: one taken anew meanwhile goes back.
    const std::string aside =
        folder_ + "-stale-" + std::to_string(getpid()) + "-" + std::to_string(NowSeconds());
    std::string ignored;
    if (!session_->RenameFolder(folder_, aside, ignored)) continue;
    LockHolder renamed;
    std::uint32_t validity = 0;
    if (!ReadHolder(aside, renamed, empty, validity, error)) return Outcome::Failed;
    if (validity != judged) {
      session_->RenameFolder(aside, folder_, ignored);
      continue;
    }
    session_->DeleteFolder(aside, ignored);
  }
  error = "the lock folder \"" + folder_ +
          "\" cannot be taken; where no other run works on the folder, delete that folder in a "
          "mail program";
  return Outcome::Failed;
}

bool FolderLock::WriteHolder(std::string& error) {
  const LockHolder holder{ThisHost(), getpid(), NowSeconds()};
  const std::string note =
      std::string(kLockField) + ": " + HolderText(holder) +
      "\r\nSubject: vantrel-batch works on a folder\r\n\r\n"
      "This folder keeps a second run of vantrel-batch away from the folder it works on.\r\n"
      "It goes away when the run ends.\r\n";
  const AppendResult appended = session_->Append(folder_, {"\\Seen"}, "", note);
  refreshed_ = std::chrono::steady_clock::now();
  if (!appended.appended) error = appended.error;
  return appended.appended;
}

bool FolderLock::ReadHolder(const std::string& folder, LockHolder& holder, bool& empty,
                            std::uint32_t& uidValidity, std::string& error) {
  FolderState state;
  uidValidity = 0;
  if (!session_->Open(folder, true, state, error)) {
    // Gone since the CREATE failed: the next attempt takes it.
    empty = false;
    holder = {};
    return !session_->ConnectionLost();
  }
  uidValidity = state.uidValidity;
  std::vector<std::uint32_t> uids;
  if (!session_->SearchHeader(kLockField, "", uids, error)) return false;
  std::vector<std::pair<std::uint32_t, std::string>> notes;
  if (!session_->FetchHeaderFields(uids, {kLockField}, notes, error)) return false;
  // The lock folder may be renamed and deleted next, which a server does not like for the
  // folder a connection has open.
  session_->CloseReadOnly();
  empty = true;
  holder = {};
  for (const auto& [uid, text] : notes) {
    LockHolder one;
    if (!ParseHolder(text, one)) continue;
    if (empty || one.time > holder.time) holder = one;
    empty = false;
  }
  return true;
}

void FolderLock::Refresh() {
  if (folder_.empty() || std::chrono::steady_clock::now() - refreshed_ < kRefreshEvery) return;
  std::string ignored;
  WriteHolder(ignored);
}

void FolderLock::Release() {
  if (!folder_.empty() && session_ != nullptr) {
    std::string ignored;
    session_->DeleteFolder(folder_, ignored);
  }
  folder_.clear();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace vantrel::imap
