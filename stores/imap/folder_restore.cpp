/*
 * Puts the originals of a backup back into their folder and takes out the cleaned messages that
 * replaced them. Run reads the backup and both journals, takes the lock, opens the folder and
 * calls RestoreOne for the server's copies of each distinct original. RestoreOne appends the
 * original, brings the flags over and only then removes the cleaned message, with its steps
 * journaled so that a cut run can be taken up again without a second append. When RestoreOne
 * returns false, Stop has already told the reason and filled in `result_`.
 */
#include "folder_restore.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "backup_mbox.h"
#include "folder_kind.h"
#include "folder_lock.h"
#include "imap_run.h"
#include "replaces_field.h"
#include "restore_journal.h"
#include "rewrite_journal.h"
#include "server_copies.h"
#include "sha256.h"

namespace vantrel::imap {

namespace {

// The flags a message gets from another: without \Recent (no client sets it) and \Deleted
// (the cleaned message's own mark on the way out).
std::vector<std::string> CarriedFlags(std::vector<std::string> flags) {
  std::erase_if(flags, [](const std::string& f) { return f == "\\Recent" || f == "\\Deleted"; });
  return flags;
}

// Called both ways round, this gives the flags added and the flags removed: {\Seen, \Flagged}
// against {\Seen} gives {\Flagged}, and the reverse gives nothing.
std::vector<std::string> Missing(const std::vector<std::string>& from,
                                 const std::vector<std::string>& to) {
  std::vector<std::string> out;
  for (const std::string& f : from) {
    if (std::find(to.begin(), to.end(), f) == to.end()) out.push_back(f);
  }
  return out;
}

// What the rewrite's journal knows of one original: the sizes its cleaned messages were
// given and its internal date.
struct Recorded {
  // A set, since the journal may hold several cleaned messages of one original; a match with one
  // of the sizes is enough.
  std::set<std::uint32_t> cleanedSizes;
  std::string internalDate;
};

// Made for a single Run, as its results and pending messages gather in the members. It keeps
// references to the session and the options, so both must outlive it.
class FolderRestore {
 public:
  FolderRestore(ImapSession& session, const ImapAddress& address,
                const RestoreBackupOptions& options)
      : session_(session),
        options_(options),
        folder_(FolderKey(address.folder)),
        account_(MailboxAccount(address)),
        journal_(BesideBackup(options.backupPath, ".restore-journal")),
        kind_(FolderKindOf(session)) {
    ImapAddress one = address;
    // The label is made from a copy without the subfolders, because a restore works on this one
    // folder.
    one.withSubfolders = false;
    result_.label = DisplayName(one);
  }

  RestoreResult Run() {
    std::string error;
    // The local files are read first, so that a backup or journal that cannot be read stops the
    // run before it touches the server.
    std::ifstream in(options_.backupPath, std::ios::binary);
    if (!in) return Stop("cannot read the backup " + options_.backupPath);
    const std::string mbox{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<std::string> originals = ReadBackup(mbox);
    if (!ReadRewriteJournal(error) || !journal_.Load(error)) return Stop(error);
    const FolderLock::Outcome locked =
        lock_.Take(session_, FolderStatePath(options_.stateRoot, account_, folder_, ".lock"),
                   account_, folder_, options_.waitForLock, options_.say, error);
    // This does not go through Stop, which knows only a lost connection or a failure and would not
    // tell a busy folder from a lock that could not be taken.
    if (locked != FolderLock::Outcome::Taken) {
      Say(error);
      result_.hindrance =
          locked == FolderLock::Outcome::Busy ? run::Hindrance::Busy : run::Hindrance::NotLocked;
      result_.statusText = run::HindranceText(result_.hindrance);
      return result_;
    }
    // Opened only once the lock is held: looking into a lock folder left by another run opens that
    // folder in this same session.
    if (!session_.Open(folder_, false, state_, error)) return Stop(error);
    if (const std::string refused = kind_->RefusesFolder(folder_, true); !refused.empty())
      return Stop(refused);
    if (!copies_.Load(session_, account_, folder_, error))
      return Stop("the server does not search for the field that names an original (" + error +
                  "); nothing was changed");
    std::set<std::string> seen;
    for (const std::string& original : originals) {
      const std::string sha = stores::Sha256Hex(original);
      if (!seen.insert(sha).second) continue;  // backed up again by a rerun
      std::int64_t found = 0;
      for (const ServerCopy& copy : copies_.Of(sha)) {
        // The field has to give the original's exact size besides its hash; a copy with another
        // size is passed over and not counted as found.
        if (copy.field.size != original.size()) continue;
        ++found;
        if (!RestoreOne(copy, original, sha)) return result_;
        lock_.Refresh();
      }
      // Counts originals, not messages. One whose copy was found but left alone is in `left` and
      // not here.
      if (found == 0) ++result_.withoutCopy;
    }
    if (!pendingExpunge_.empty())
      Say(std::to_string(pendingExpunge_.size()) +
          " cleaned messages are marked \\Deleted but not expunged: the server cannot expunge "
          "single messages (no UIDPLUS). Expunge them in a mail program");
    lock_.Release();
    // A run that left some messages alone is finished all the same; only the wording differs.
    result_.finished = true;
    result_.statusText = result_.left > 0 ? "done, some left" : "done";
    return result_;
  }

 private:
  void Say(const std::string& text) { options_.say(result_.label + ": " + text); }

  // Reports the reason and fills in the result, but the caller must still return. After a lost
  // connection the text asks for another run, which goes on from the journal.
  RestoreResult Stop(const std::string& error) {
    Say(error);
    result_.hindrance =
        session_.ConnectionLost() ? run::Hindrance::ConnectionLost : run::Hindrance::Failed;
    result_.statusText = session_.ConnectionLost() ? "stopped; run again to finish it" : "failed";
    return result_;
  }

  // Gathers the entries by the original's hash. The sizes add up, while of the dates the last one
  // that is not empty stays. A `newSize` of 0 records no size and must not become one that a
  // message could match.
  bool ReadRewriteJournal(std::string& error) {
    RewriteJournal rewrite(BesideBackup(options_.backupPath, ".journal"));
    if (!rewrite.Load({}, error)) return false;
    for (const JournalEntry& e : rewrite.LatestDescribed()) {
      Recorded& r = recorded_[e.sha256];
      if (e.newSize != 0) r.cleanedSizes.insert(e.newSize);
      if (!e.internalDate.empty()) r.internalDate = e.internalDate;
    }
    return true;
  }

  // The original on the server already (a cut after its APPEND): a message of its size and
  // internal date with exactly its bytes, that is no cleaned message. 0 when none is.
  bool FindOriginal(const std::string& original, const std::string& sha,
                    const std::string& internalDate, std::uint32_t& uid) {
    std::string error;
    // True with `uid` still 0 means that the search worked and found nothing; false means that the
    // run has stopped.
    uid = 0;
    const auto size = static_cast<std::uint32_t>(original.size());
    std::vector<std::uint32_t> candidates;
    // By its Message-ID (else Date) and size where the server searches; else every message
    // of its size and internal date.
    const std::string identity = IdentityOf(original);
    if (identity.empty() || !session_.FindByIdentity(identity, size, candidates, error)) {
      if (session_.ConnectionLost()) return Fail(error);
      FolderState now;
      // Opened again for a fresh count: `state_` dates from the start of the run and would miss a
      // message appended since.
      if (!session_.Open(folder_, false, now, error)) return Fail(error);
      std::vector<MessageSummary> all;
      if (now.exists > 0 && !session_.FetchSummaries(1, now.exists, all, error)) return Fail(error);
      candidates.clear();
      for (const MessageSummary& m : all) {
        if (m.size == size && m.internalDate == internalDate) candidates.push_back(m.uid);
      }
    }
    for (std::uint32_t candidate : candidates) {
      if (copies_.Knows(candidate)) continue;
      std::string bytes;
      if (!session_.Download(candidate, bytes, error)) return Fail(error);
      // Size, date and Message-ID only narrow the choice, as different messages can share them;
      // the hash of the bytes decides.
      if (stores::Sha256Hex(bytes) == sha) {
        uid = candidate;
        return true;
      }
    }
    return true;
  }

  bool Fail(const std::string& error) {
    Stop(error);
    return false;
  }

  // A step that cannot be written to the journal stops the run, because a later run could not know
  // how far this one came.
  bool Record(RestoreEntry& entry, RestoreStep step) {
    entry.step = step;
    std::string error;
    return journal_.Record(entry, error) || Fail(error);
  }

  // False when the folder cannot go on.
  bool RestoreOne(const ServerCopy& copy, const std::string& original, const std::string& sha) {
    std::string error;
    const std::string uidText = "message UID " + std::to_string(copy.uid);
    std::optional<std::uint32_t> size;
    bool deleted = false;
    if (!session_.SizeOfUid(copy.uid, size, deleted, error)) return Fail(error);
    if (!size) return true;  // expunged since the folder was searched
    RestoreEntry entry;
    // Looked up by UIDVALIDITY and UID together, since a UID names the same message only as long
    // as the UIDVALIDITY stays.
    if (std::optional<RestoreEntry> earlier = journal_.Of(state_.uidValidity, copy.uid))
      entry = *earlier;
    // A `cleanedUid` other than 0 means that the journal had an entry for this message.
    if (entry.cleanedUid != 0 && entry.step == RestoreStep::Done) {
      // Its original is back; without UIDPLUS it stays marked until it is expunged.
      if (!session_.HasUidPlus()) pendingExpunge_.push_back(copy.uid);
      return true;
    }
    // A cut restore may have appended the original, here or under another UIDVALIDITY.
    const bool begun = entry.cleanedUid != 0 || journal_.Begun(sha);
    const auto known = recorded_.find(sha);
    if (known == recorded_.end()) {
      Say(uidText +
          ": the journal beside the backup does not record the message the run "
          "made; it is left as it is, its original stays in " +
          options_.backupPath);
      ++result_.left;
      return true;
    }
    // The size tells whether this is still the message the run made: with 2048 recorded, 2048 goes
    // on and 2050 is left alone. A \Deleted mark is taken for the user's own unless the journal
    // has an entry for this message, since an earlier restore may then have set it.
    if (known->second.cleanedSizes.count(*size) == 0 || (deleted && entry.cleanedUid == 0)) {
      Say(uidText + (deleted ? " was marked deleted" : " was changed") +
          " since the run cleaned it; it is left as it is, its original stays in " +
          options_.backupPath);
      ++result_.left;
      return true;
    }
    const std::string internalDate =
        known->second.internalDate.empty() ? copy.field.internalDate : known->second.internalDate;
    entry.uidValidity = state_.uidValidity;
    entry.cleanedUid = copy.uid;
    entry.sha256 = sha;

    std::vector<std::string> flags;
    bool present = false;
    if (!session_.FetchFlags(copy.uid, flags, present, error)) return Fail(error);
    // Expunged since its size was asked for; it counts neither as restored nor as left.
    if (!present) return true;
    flags = CarriedFlags(flags);

    std::uint32_t restored = 0;
    // On a first attempt there is nothing to find, which saves the search and its downloads. From
    // here on, 0 in `restored` means that the original is not back yet.
    if (begun && !FindOriginal(original, sha, internalDate, restored)) return false;
    if (restored == 0) {
      // Written before the APPEND: if the run is cut between the two, the next one sees `begun`
      // and looks for the original instead of appending it twice.
      if (!Record(entry, RestoreStep::Appending)) return false;
      const AppendResult appended = session_.Append(folder_, flags, internalDate, original);
      if (!appended.appended) return Fail(appended.error);
      // A server without UIDPLUS does not tell the new message's UID, so the original is then
      // searched for by its content.
      restored = appended.uid;
      if (restored == 0 && !FindOriginal(original, sha, internalDate, restored)) return false;
      if (restored == 0)
        return Fail(uidText +
                    ": its original cannot be found on the server after it was "
                    "appended; the cleaned message stays");
    }
    entry.restoredUid = restored;
    if (!Record(entry, RestoreStep::Appended)) return false;
    bool gone = false;
    // The two ways differ in when flags are settled: a kind that does not mark gets them carried
    // over once, the other compares them again around the mark.
    if (!kind_->MarksDeleted()) {
      if (!CarryToRestored(copy.uid, restored, gone)) return false;
    } else if (!MarkCleaned(copy.uid, restored, flags)) {
      return false;
    }
    if (!gone) {
      // With `true` the plain kind sends nothing here, as MarkCleaned has dealt with the mark.
      if (!kind_->TakeOut(copy.uid, true, error)) return Fail(error);
      const FolderKind::Removed removed = kind_->Expunge(
          copy.uid, folder_,
          [&](std::vector<std::uint32_t>& moved, std::string& why) {
            // Found by the hash in its field, because a message moved to another folder has
            // another UID there.
            return session_.SearchHeader(kReplacesFieldName, sha, moved, why);
          },
          nullptr, error);
      if (removed == FolderKind::Removed::Failed) return Fail(error);
      // The original is back, so the entry still becomes Done; what is left to expunge is told
      // once at the end of the run.
      if (removed == FolderKind::Removed::Marked) pendingExpunge_.push_back(copy.uid);
    }
    if (!Record(entry, RestoreStep::Done)) return false;
    ++result_.restored;
    return true;
  }

  // Where originals are not marked but moved out (folder_kind.h): the cleaned message's
  // flags and labels as they are now go to the original before the cleaned one goes.
  bool CarryToRestored(std::uint32_t cleaned, std::uint32_t restored, bool& gone) {
    std::string error;
    std::vector<std::string> flags;
    std::vector<std::string> labels;
    bool present = false;
    if (!session_.FetchFlags(cleaned, flags, present, error) ||
        !kind_->ReadLabels(cleaned, labels, error))
      return Fail(error);
    // A message that vanished by itself is no failure; `gone` makes RestoreOne skip the removal.
    gone = !present;
    if (gone) return true;
    const std::vector<std::string> now = CarriedFlags(flags);
    if ((!now.empty() && !session_.ChangeFlags(restored, now, {}, error)) ||
        !kind_->GiveLabels(restored, labels, error))
      return Fail(error);
    return true;
  }

  // The cleaned message marked \Deleted once what the user changed on its flags since they
  // were read is on the original too; with CONDSTORE the mark holds only where they did not
  // change again meanwhile.
  bool MarkCleaned(std::uint32_t cleaned, std::uint32_t restored, std::vector<std::string> given) {
    std::string error;
    // Each round reads the flags, brings the differences to the original, sets the mark and checks
    // that it held. The limit keeps a message whose flags change all the time from holding up the
    // run forever.
    for (int attempt = 0; attempt < 5; ++attempt) {
      std::vector<std::string> now;
      bool present = false;
      std::uint64_t modseq = 0;
      if (!session_.FetchFlags(cleaned, now, present, error, &modseq)) return Fail(error);
      if (!present) return true;
      const bool marked = std::find(now.begin(), now.end(), "\\Deleted") != now.end();
      now = CarriedFlags(now);
      const std::vector<std::string> added = Missing(now, given);
      const std::vector<std::string> removed = Missing(given, now);
      if ((!added.empty() || !removed.empty()) &&
          !session_.ChangeFlags(restored, added, removed, error))
        return Fail(error);
      // The original now has these flags, so the next round must compare with them. If \Flagged
      // was added in this round and is gone in the next, it is then seen as removed and taken off
      // the original too.
      given = now;
      // Checked only after the flags were carried over, so that a mark left by an earlier, cut
      // restore does not skip that step.
      if (marked) return true;
      if (!session_.MarkDeleted(cleaned, error, modseq)) return Fail(error);
      // Without a modseq the mark was set with no condition, so there is nothing to check.
      if (modseq == 0) return true;
      if (!session_.FetchFlags(cleaned, now, present, error)) return Fail(error);
      // With a modseq the call can succeed without marking, when the flags changed in between.
      // Only reading them again shows it, and a missing mark leads to another round.
      if (!present || std::find(now.begin(), now.end(), "\\Deleted") != now.end()) return true;
    }
    return Fail("message UID " + std::to_string(cleaned) +
                ": its flags keep changing; it is not marked deleted");
  }

  ImapSession& session_;
  const RestoreBackupOptions& options_;
  const std::string folder_;
  const std::string account_;
  RestoreJournal journal_;
  std::unique_ptr<FolderKind> kind_;
  FolderLock lock_;
  ServerCopies copies_;
  FolderState state_;
  // By the SHA-256 of the original, as the backup's messages are looked up.
  std::map<std::string, Recorded> recorded_;
  // Cleaned messages whose original is back but which are only marked, those of earlier runs
  // included.
  std::vector<std::uint32_t> pendingExpunge_;
  RestoreResult result_;
};

}  // namespace

RestoreResult RestoreImapBackup(const ImapAddress& address, const RestoreBackupOptions& options) {
  RestoreResult result;
  result.label = DisplayName(address);
  std::string error;
  const std::optional<Secret> secret =
      ObtainSecret(options.connect.credentials, result.label, error);
  ImapSession session;
  // Without a secret no connection is tried, and `secret` then tells the two failures apart.
  if (!secret || !session.Connect(address, options.connect.caFile, *secret, error)) {
    options.say(result.label + ": " + error);
    result.hindrance = secret ? run::Hindrance::NotConnected : run::Hindrance::NoPassword;
    result.statusText = run::HindranceText(result.hindrance);
    return result;
  }
  // The FolderRestore ends with this statement, and a lock still held after an early stop goes
  // with it. Its lock folder is deleted through the session, so Logout has to come after.
  result = FolderRestore(session, address, options).Run();
  if (!session.ConnectionLost()) session.Logout();
  return result;
}

}  // namespace vantrel::imap
