/*
 * Replaces the cleaned messages of one IMAP folder by messages with their files back in. The entry
 * function checks the address, reads the manifest, connects and hands the session to
 * ServerRestore. Its Run takes the folder's lock, lists the messages once and gives those whose
 * structure looks promising to RestoreOne, which downloads one, rebuilds it through RestoreMessage
 * and swaps it on the server. The swap keeps a fixed order: backup, journal record, append, second
 * record, flag changes, removal of the cleaned message, last record. The journal tells a later run
 * when to look for a restored message before appending it.
 */
#include "restore_on_server.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backup_mbox.h"
#include "detach_record.h"
#include "exit_status.h"
#include "folder_lock.h"
#include "imap_address.h"
#include "imap_batch.h"
#include "imap_run.h"
#include "imap_session.h"
#include "manifest_reader.h"
#include "replaces_field.h"
#include "restore_journal.h"
#include "restore_parts.h"
#include "rewrite_journal.h"
#include "sha256.h"

namespace vantrel::batch {

namespace {

// Gmail's folders of every message and of deleted ones, when its LIST marks none.
constexpr const char* kGmailAllMail = "[Gmail]/All Mail";
constexpr const char* kGmailTrash = "[Gmail]/Trash";

// Standard output is flushed first, so that a message here comes after what was already printed
// when both streams go to one place.
void Say(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "vantrel-batch: %s\n", text.c_str());
}

// A seam for the tests of a killed restore: the process ends at once at the step named.
void StopHereForTest(const char* step) {
  const char* wanted = std::getenv("VANTREL_BATCH_TEST_STOP_AT");
  // _Exit runs no destructors and flushes no streams, so locks and open files are left as a kill
  // would leave them.
  if (wanted != nullptr && std::strcmp(wanted, step) == 0) std::_Exit(9);
}

// Takes the first parameter of that exact name; `value` is untouched when there is none, which
// lets MayHoldDetachedParts try a second list with the same variable.
bool Named(const imap::MimeParameters& parameters, const char* name, std::string& value) {
  for (const auto& [key, text] : parameters) {
    if (key == name) {
      value = text;
      return true;
    }
  }
  return false;
}

// Whether the structure shows a part that may stand for a detached file: the listing, or a
// small named part (Thunderbird's, which keeps the file's type and name).
bool MayHoldDetachedParts(const imap::MimeNode& node) {
  // A node with children is judged by them alone, down to the leaves; a name on the container
  // itself does not count.
  if (!node.children.empty())
    return std::any_of(node.children.begin(), node.children.end(), MayHoldDetachedParts);
  std::string name;
  const bool named = Named(node.typeParameters, "name", name) ||
                     Named(node.dispositionParameters, "filename", name);
  // This is a filter to save downloads, not a decision: RestoreMessage still looks at the bytes. A
  // named part of 4095 octets passes and one of 4096 does not, unless it has the listing's name.
  return named && (name == "RemovedAttachments.txt" || node.octets < 4096);
}

// \Recent is the server's to set, not a client's, and \Deleted on the restored message would have
// it expunged along with the cleaned one.
std::vector<std::string> CarriedFlags(std::vector<std::string> flags) {
  std::erase_if(flags, [](const std::string& f) { return f == "\\Recent" || f == "\\Deleted"; });
  return flags;
}

// One run over one folder. The session, the files and the options are held by reference and must
// outlive it; the counters add up over Run, so an object serves for one call.
class ServerRestore {
 public:
  ServerRestore(imap::ImapSession& session, const imap::ImapAddress& address,
                const DetachedFiles& files, const BatchOptions& options,
                const std::string& backupRoot)
      : session_(session),
        files_(files),
        options_(options),
        folder_(imap::FolderKey(address.folder)),
        account_(imap::MailboxAccount(address)),
        label_(imap::DisplayName(address)),
        backupPath_(imap::FolderStatePath(backupRoot, account_, folder_, ".before-restore.mbox")),
        journal_(
            imap::FolderStatePath(backupRoot, account_, folder_, ".detached-restore-journal")) {}

  int Run() {
    std::string error;
    // The backup folder and the journal must be usable before the server is touched: without them
    // a cut run could not be finished or undone.
    if (!imap::MakeParentFolders(backupPath_, error) || !journal_.Load(error))
      return Stop(error, kExitNeedsPerson);
    // The lock's path starts at StateFolder() and not at the backup root, so two runs given
    // different backup folders still contend for the same lock file.
    const imap::FolderLock::Outcome locked =
        lock_.Take(session_, imap::FolderStatePath(StateFolder(), account_, folder_, ".lock"),
                   account_, folder_, options_.waitForLock, Tell, error);
    if (locked != imap::FolderLock::Outcome::Taken) {
      Tell(label_ + ": " + error);
      return locked == imap::FolderLock::Outcome::Busy ? kExitRetryLater : kExitNeedsPerson;
    }
    if (!session_.Open(folder_, false, state_, error)) return Stop(error, kExitNotReplaced);
    if (session_.HasGmailExtension() && folder_ != session_.SpecialUseFolder("All", kGmailAllMail))
      return Stop("on Gmail give the folder the run rewrote, \"" +
                      session_.SpecialUseFolder("All", kGmailAllMail) +
                      "\": the other folders are labels of its messages",
                  kExitNotProcessed);
    std::vector<imap::MessageSummary> all;
    // An empty folder has no message 1 to ask for, so the fetch is left out and the loop below has
    // nothing to do.
    if (state_.exists > 0 && !session_.FetchSummaries(1, state_.exists, all, error))
      return Stop(error, kExitNotReplaced);
    // The list was taken before the first append, so restored messages that this run adds to the
    // folder are not visited by it.
    for (const imap::MessageSummary& message : all) {
      // A message marked \Deleted is passed over. Among these are cleaned messages that an earlier
      // run replaced but could not expunge; restoring them again would add a second copy.
      if (std::find(message.flags.begin(), message.flags.end(), "\\Deleted") !=
              message.flags.end() ||
          !MayHoldDetachedParts(message.structure))
        continue;
      if (!RestoreOne(message)) return Stop(error_, kExitNotReplaced);
      lock_.Refresh();
    }
    lock_.Release();
    if (!options_.quiet)
      Tell(label_ + ": " + std::to_string(parts_) + " files put back into " +
           std::to_string(restored_) + " messages, " + std::to_string(left_) +
           " messages left as they are" +
           (pendingExpunge_ > 0 ? "; " + std::to_string(pendingExpunge_) +
                                      " cleaned messages stay marked \\Deleted (the server "
                                      "cannot expunge single messages): expunge them in a "
                                      "mail program"
                                : ""));
    // Refused messages do not stop the run, but they show in the exit status.
    return left_ > 0 ? kExitSomeKept : kExitDone;
  }

 private:
  static void Tell(const std::string& text) { Say(text); }

  int Stop(const std::string& error, int status) {
    Tell(label_ + ": " + error +
         (session_.ConnectionLost() ? "; run again to finish" : "; the folder is as it was"));
    // A lost connection overrides the status the caller chose, because running again can finish
    // the work: kExitNotProcessed passed in comes out as kExitNotReplaced.
    return session_.ConnectionLost() ? kExitNotReplaced : status;
  }

  // Returns false in every case, so that callers can write `return Fail(error)` or `done ||
  // Fail(error)`. Run reads error_ once RestoreOne has returned false.
  bool Fail(const std::string& error) {
    error_ = error;
    return false;
  }

  // The step is set in the caller's entry before the write, so the same entry serves for the next
  // step with its UIDs and hash kept.
  bool Record(imap::RestoreEntry& entry, imap::RestoreStep step) {
    entry.step = step;
    std::string error;
    return journal_.Record(entry, error) || Fail(error);
  }

  // The restored message on the server already (a cut after its APPEND): a message of its
  // identity and size, else of its size and internal date, with exactly its bytes.
  bool FindRestored(const std::string& bytes, const std::string& sha,
                    const std::string& internalDate, std::uint32_t cleaned, std::uint32_t& uid) {
    std::string error;
    // True with `uid` 0 means that the search went through and found nothing; false means that it
    // could not be made. IMAP has no UID 0, so the value is free for this.
    uid = 0;
    const auto size = static_cast<std::uint32_t>(bytes.size());
    std::vector<std::uint32_t> candidates;
    const std::string identity = imap::IdentityOf(bytes);
    // The slower way by size and date is taken when the message has no identity or the search
    // fails on a live connection. An identity search that succeeds with no candidates is not
    // followed by it.
    if (identity.empty() || !session_.FindByIdentity(identity, size, candidates, error)) {
      if (session_.ConnectionLost()) return Fail(error);
      imap::FolderState now;
      std::vector<imap::MessageSummary> all;
      // Opening the folder again gives a count that takes in messages appended since Run opened
      // it. The result goes into `now`, so state_ keeps the values the journal entries are keyed
      // by.
      if (!session_.Open(folder_, false, now, error) ||
          (now.exists > 0 && !session_.FetchSummaries(1, now.exists, all, error)))
        return Fail(error);
      candidates.clear();
      for (const imap::MessageSummary& m : all)
        if (m.size == size && m.internalDate == internalDate) candidates.push_back(m.uid);
    }
    for (std::uint32_t candidate : candidates) {
      if (candidate == cleaned) continue;
      std::string found;
      if (!session_.Download(candidate, found, error)) return Fail(error);
      // Size, identity and date only narrow the choice; the hash of the downloaded bytes decides,
      // since the UID returned leads to the cleaned message being removed.
      if (stores::Sha256Hex(found) == sha) {
        uid = candidate;
        return true;
      }
    }
    return true;
  }

  // The flags another client changed on the cleaned message since `given` were read, made
  // the same on the restored one.
  bool CarryFlagChanges(std::uint32_t cleaned, std::uint32_t restored,
                        const std::vector<std::string>& given, bool& present) {
    std::string error;
    std::vector<std::string> now;
    if (!session_.FetchFlags(cleaned, now, present, error)) return Fail(error);
    // The cleaned message is gone already. That is no failure: the caller sees `present` false and
    // has nothing left to remove.
    if (!present) return true;
    // `given` went through the same filter. Without it here, a \Recent in the new list would look
    // like a flag somebody added. With \Seen given and \Seen, \Flagged and \Recent now, just
    // \Flagged is added.
    now = CarriedFlags(now);
    std::vector<std::string> added;
    std::vector<std::string> removed;
    for (const std::string& f : now)
      if (std::find(given.begin(), given.end(), f) == given.end()) added.push_back(f);
    for (const std::string& f : given)
      if (std::find(now.begin(), now.end(), f) == now.end()) removed.push_back(f);
    return (added.empty() && removed.empty()) ||
           session_.ChangeFlags(restored, added, removed, error) || Fail(error);
  }

  // On Gmail a message marked deleted in "All Mail" only loses a label: the cleaned
  // message's labels go to the restored one, and it is moved to the Trash and expunged there.
  bool RemoveFromGmail(std::uint32_t cleaned, std::uint32_t restored, const std::string& bytes,
                       const std::vector<std::string>& flags) {
    std::string error;
    bool present = false;
    std::vector<std::string> labels;
    if (!CarryFlagChanges(cleaned, restored, flags, present)) return false;
    if (!present) return true;
    // Labels are copied before the move, while the cleaned message still has its UID in this
    // folder.
    if (!session_.FetchGmailLabels(cleaned, labels, error) ||
        !session_.AddGmailLabels(restored, labels, error))
      return Fail(error);
    const std::string trash = session_.SpecialUseFolder("Trash", kGmailTrash);
    if (!session_.MoveTo(cleaned, trash, error)) return Fail(error);
    imap::FolderState trashState;
    std::vector<std::uint32_t> moved;
    const std::string identity = imap::IdentityOf(bytes);
    // From here the Trash is the open folder and UIDs are the Trash's. The move gives no new UID
    // to this code, so the message is looked up again by identity and size; without an identity
    // nothing is expunged there.
    if (!session_.Open(trash, false, trashState, error) ||
        (!identity.empty() &&
         !session_.FindByIdentity(identity, static_cast<std::uint32_t>(bytes.size()), moved,
                                  error)))
      return Fail(error);
    const std::string sha = stores::Sha256Hex(bytes);
    for (std::uint32_t uid : moved) {
      std::string found;
      if (!session_.Download(uid, found, error)) return Fail(error);
      // The Trash may hold other messages of the same identity and size, so just those with
      // exactly the cleaned message's bytes are expunged.
      if (stores::Sha256Hex(found) != sha) continue;
      if (!session_.MarkDeleted(uid, error) || !session_.ExpungeUid(uid, error)) return Fail(error);
    }
    imap::FolderState again;
    // The caller goes on to further messages by their UIDs in the restored folder, so that folder
    // has to be the open one again.
    return session_.Open(folder_, false, again, error) || Fail(error);
  }

  // False when the folder cannot go on.
  bool RestoreOne(const imap::MessageSummary& message) {
    std::string error;
    const std::string uidText = label_ + ": message UID " + std::to_string(message.uid);
    std::string cleaned;
    if (!session_.Download(message.uid, cleaned, error)) return Fail(error);
    if (!options_.onlyMessageId.empty() &&
        run::LastFieldOf(std::string_view(cleaned).substr(0, HeaderBlockEnd(cleaned)),
                         "message-id") != options_.onlyMessageId)
      return true;
    MessageRestore restore = RestoreMessage(cleaned, files_);
    for (const std::string& line : restore.told) Tell(uidText + ": " + line);
    // Only a refusal counts as left. A message in which nothing was found to restore is passed
    // over without being counted.
    if (restore.outcome == MessageRestore::Outcome::Refused) ++left_;
    if (restore.outcome != MessageRestore::Outcome::Restored) return true;
    // The field a run put at the top names the original the message replaced; with its files
    // back the message is none's copy any more.
    std::size_t fieldLength = 0;
    if (imap::ParseReplacesField(restore.bytes, fieldLength)) restore.bytes.erase(0, fieldLength);
    // The hash is taken after the field is cut off, because it must match the bytes that are
    // appended and later searched for.
    const std::string sha = stores::Sha256Hex(restore.bytes);

    imap::RestoreEntry entry;
    if (std::optional<imap::RestoreEntry> earlier = journal_.Of(state_.uidValidity, message.uid))
      entry = *earlier;
    // The journal knows the message by its UID or by the restored bytes' hash. Either way an
    // earlier run got past the backup, which comes before the first record, so the backup is not
    // written again.
    const bool begun = entry.cleanedUid != 0 || journal_.Begun(sha);
    entry.uidValidity = state_.uidValidity;
    entry.cleanedUid = message.uid;
    entry.sha256 = sha;
    // The cleaned message is what is replaced: kept before anything changes on the server.
    if (!begun && !imap::AppendToBackup(backupPath_, cleaned, message.internalDate, error))
      return Fail(error);
    StopHereForTest("server-backed-up");
    // These flags date from the listing at the start of the run, perhaps many messages ago;
    // CarryFlagChanges makes up the difference before the cleaned message goes.
    const std::vector<std::string> flags = CarriedFlags(message.flags);
    std::uint32_t restored = 0;
    if (begun && !FindRestored(restore.bytes, sha, message.internalDate, message.uid, restored))
      return false;
    if (restored == 0) {
      // Recorded before the append: if the process ends between the two, the next run finds the
      // message begun and searches before it appends.
      if (!Record(entry, imap::RestoreStep::Appending)) return false;
      StopHereForTest("server-appending");
      const imap::AppendResult appended =
          session_.Append(folder_, flags, message.internalDate, restore.bytes);
      if (!appended.appended) return Fail(appended.error);
      StopHereForTest("server-appended");
      restored = appended.uid;
      // A server need not tell the UID of an appended message; then it is found by its bytes. The
      // cleaned message is not touched until this UID is known.
      if (restored == 0 &&
          !FindRestored(restore.bytes, sha, message.internalDate, message.uid, restored))
        return false;
      if (restored == 0)
        return Fail(uidText +
                    ": the restored message cannot be found on the server after it "
                    "was appended; the cleaned message stays");
    }
    entry.restoredUid = restored;
    if (!Record(entry, imap::RestoreStep::Appended)) return false;
    if (session_.HasGmailExtension()) {
      if (!RemoveFromGmail(message.uid, restored, cleaned, flags)) return false;
      if (!Record(entry, imap::RestoreStep::Done)) return false;
      ++restored_;
      parts_ += restore.restored;
      return true;
    }
    // What another client changed on the cleaned message's flags meanwhile goes along.
    bool present = false;
    if (!CarryFlagChanges(message.uid, restored, flags, present)) return false;
    if (present) {
      if (!session_.MarkDeleted(message.uid, error)) return Fail(error);
      StopHereForTest("server-marked");
      // Without UIDPLUS there is just the plain EXPUNGE, which would also remove messages that
      // others marked \Deleted. The message therefore stays marked and is counted for the closing
      // line.
      if (!session_.HasUidPlus())
        ++pendingExpunge_;
      else if (!session_.ExpungeUid(message.uid, error))
        return Fail(error);
    }
    if (!Record(entry, imap::RestoreStep::Done)) return false;
    ++restored_;
    parts_ += restore.restored;
    return true;
  }

  imap::ImapSession& session_;
  const DetachedFiles& files_;
  const BatchOptions& options_;
  // The order of these members matters: backupPath_ and journal_ are built from folder_ and
  // account_, and members are initialised in the order they are declared.
  const std::string folder_;
  const std::string account_;
  const std::string label_;
  const std::string backupPath_;
  imap::RestoreJournal journal_;
  imap::FolderLock lock_;
  imap::FolderState state_;
  std::string error_;
  std::int64_t restored_ = 0;
  std::int64_t parts_ = 0;
  std::int64_t left_ = 0;
  std::int64_t pendingExpunge_ = 0;
};

}  // namespace

int RestoreDetachedOnServer(const BatchOptions& options, const std::string& text) {
#ifdef SIGPIPE
  // Writing to a connection the server has closed then returns an error that can be reported,
  // instead of ending the process by signal.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  std::string error;
  const std::optional<imap::ImapAddress> address = imap::ParseImapAddress(text, error);
  if (!address) {
    // The address as typed may carry a password, so it is printed through WithoutPassword.
    Say(imap::WithoutPassword(text) + ": " + error);
    return kExitUsage;
  }
  if (address->withSubfolders) {
    Say(imap::WithoutPassword(text) + ": a restore takes one folder at a time");
    return kExitUsage;
  }
  std::vector<stores::ManifestEntry> entries;
  std::vector<std::string> problems;
  // An unreadable manifest does not end the run: with no entries, ByPath finds nothing and the
  // parts with Thunderbird's own URL field remain to be restored.
  if (!ReadManifest(options.restoreFolder, entries, problems))
    Say(options.restoreFolder + " holds no readable " + stores::kManifestJsonName +
        ": only parts Thunderbird detached itself can be put back");
  for (const std::string& problem : problems)
    Say(options.restoreFolder + "/" + stores::kManifestJsonName + ": " + problem + "; passed over");
  const DetachedFiles files(options.restoreFolder, std::move(entries));
  const std::string label = imap::DisplayName(*address);
  const std::optional<imap::Secret> secret = imap::ObtainSecret(Credentials(options), label, error);
  imap::ImapSession session;
  if (!secret || !session.Connect(*address, options.caFile, *secret, error)) {
    Say(label + ": " + error);
    if (!secret) return kExitNeedsPerson;
    return session.FaultPasses() ? kExitRetryLater : kExitNeedsPerson;
  }
  const std::string backupRoot =
      options.backupFolder.empty() ? StateFolder() : options.backupFolder;
  const int status = ServerRestore(session, *address, files, options, backupRoot).Run();
  // A logout needs a live connection. ServerRestore was a temporary, so its lock and journal
  // objects are already destroyed here.
  if (!session.ConnectionLost()) session.Logout();
  return status;
}

}  // namespace vantrel::batch
