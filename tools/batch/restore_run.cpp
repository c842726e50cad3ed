/*
 * Puts the originals of a backup back over their cleaned messages, by one of two ways chosen from
 * the form of the store's address. An IMAP address must name a single folder and goes to the
 * server restore with the state folder and the credentials. Any other store is handled on disk,
 * where the Thunderbird profile check and the mailbox locks come before the restore itself. Both
 * ways print a summary unless the run is quiet and turn the result into an exit status, in which a
 * run not finished outranks messages left.
 */
#include "restore_run.h"

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "batch_run.h"
#include "folder_restore.h"
#include "imap_address.h"
#include "imap_batch.h"
#include "imap_run.h"
#include "mailbox_lock.h"
#include "profile_lock.h"
#include "replaces_field.h"
#include "restore_files.h"

namespace vantrel::batch {

namespace {

// Standard output is flushed first, so that text still in its buffer comes ahead of this message
// when both streams end in the same place.
void Say(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "vantrel-batch: %s\n", text.c_str());
}

int RestoreOnServer(const BatchOptions& options, const std::string& store) {
#ifdef SIGPIPE
  // A server that goes away is told as a cut, not ended by the signal.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  std::string error;
  const std::optional<imap::ImapAddress> address = imap::ParseImapAddress(store, error);
  if (!address) {
    Say(imap::WithoutPassword(store) + ": " + error);
    return kExitUsage;
  }
  if (address->withSubfolders) {
    Say(imap::WithoutPassword(store) + ": a restore takes one folder, the one of its backup");
    return kExitUsage;
  }
  imap::RestoreBackupOptions restore;
  // The backup folder of the run (--backup DIR, the state folder) stands for the folder's
  // backup mbox in it.
  std::error_code ec;
  // With the error code, a path that cannot be examined counts as no directory and is then taken
  // as the backup file itself; nothing is thrown.
  restore.backupPath =
      std::filesystem::is_directory(options.restoreBackup, ec)
          ? imap::FolderStatePath(options.restoreBackup, imap::MailboxAccount(*address),
                                  imap::FolderKey(address->folder), ".mbox")
          : options.restoreBackup;
  restore.stateRoot = StateFolder();
  restore.connect.caFile = options.caFile;
  restore.connect.credentials = Credentials(options);
  restore.waitForLock = options.waitForLock;
  restore.say = Say;
  const imap::RestoreResult result = imap::RestoreImapBackup(*address, restore);
  if (!options.quiet) {
    Say(result.label + ": " + std::to_string(result.restored) + " originals put back, " +
        std::to_string(result.left) + " cleaned messages left as they are, " +
        std::to_string(result.withoutCopy) + " originals of the backup without a cleaned " +
        "message on the server; " + result.statusText);
  }
  // Tested before `left`: a run that stopped early reports that, even when it also left messages.
  // A lost connection has its own status, apart from the other hindrances.
  if (!result.finished)
    return result.hindrance == run::Hindrance::ConnectionLost ? kExitNotReplaced
                                                              : kExitNotProcessed;
  return result.left > 0 ? kExitSomeKept : kExitDone;
}

}  // namespace

int RunRestoreBackup(const BatchOptions& options) {
  // The caller must have made sure of at least one operand, as front() of an empty list is
  // undefined.
  const std::string& store = options.paths.front();
  if (imap::LooksLikeImapAddress(store)) return RestoreOnServer(options, store);
  // A mail program that has the store open would write over what is put back.
  if (const std::optional<std::string> profile = backup::ProfileFolderOf(store)) {
    std::string holder;
    if (backup::ProfileInUse(*profile, holder)) {
      Say("the Thunderbird profile " + *profile + " is in use by " + holder +
          ". Close Thunderbird first, then run again. Nothing was restored.");
      return kExitNotProcessed;
    }
  }
  // One run at a time on a mailbox, a restore as well.
  std::vector<std::unique_ptr<MailboxLock>> locks;
  // The locks live in this function's vector, so they stay held through the restore and its
  // summary and go on return.
  if (const int busy = TakeMailboxLocks(options, locks); busy != kExitDone) return busy;
  const backup::FilesRestored result = backup::RestoreFromBackup(options.restoreBackup, store, Say);
  if (!options.quiet) {
    Say(store + ": " + std::to_string(result.restored) + " originals put back, " +
        std::to_string(result.already) + " back already, " + std::to_string(result.left) +
        " left as they are, " + std::to_string(result.withoutCopy) +
        " without their cleaned message in the store");
  }
  if (!result.finished) return kExitNotProcessed;
  return result.left > 0 ? kExitSomeKept : kExitDone;
}

}  // namespace vantrel::batch
