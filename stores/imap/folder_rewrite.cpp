#include "folder_rewrite.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <system_error>

#include "backup_mbox.h"
#include "folder_kind.h"
#include "folder_list.h"
#include "folder_lock.h"
#include "message_display.h"
#include "replaces_field.h"
#include "rewrite_journal.h"
#include "scratch_folder.h"
#include "server_copies.h"
#include "sha256.h"
#include "thunderbird_placeholder.h"

namespace vantrel::imap {

namespace {

namespace fs = std::filesystem;

bool HasFlag(const std::vector<std::string>& flags, const char* flag) {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// The flags of `from` that `to` lacks, leaving out \Recent, which no client sets.
std::vector<std::string> FlagsMissing(const std::vector<std::string>& from,
                                      const std::vector<std::string>& to) {
  std::vector<std::string> out;
  for (const std::string& flag : from) {
    if (flag != "\\Recent" && std::find(to.begin(), to.end(), flag) == to.end())
      out.push_back(flag);
  }
  return out;
}

// Every occurrence of `from` in `text` as `to`.
std::string ReplacedAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class FolderRewrite {
 public:
  FolderRewrite(ImapSession& session, const FolderPlace& place, const ImapRunOptions& options)
      : session_(session),
        place_(place),
        options_(options),
        journal_(BesideBackup(place.backupPath, ".journal")),
        kind_(FolderKindOf(session)) {
    result_.label = place.label;
  }

  FolderResult Run() {
    if (!Begin()) return result_;
    std::string error;
    std::vector<MessageSummary> chosen;
    std::vector<MessageSummary> markedWithCopy;
    const bool scanned = ScanFolder(
        session_, state_.exists, options_.progress,
        [&](ScannedMessage& message) {
          Listed(message.summary);
          const auto& flags = message.summary.flags;
          if (HasFlag(flags, "\\Deleted")) {
            // An original an earlier run marked once its copy was stored, on a server
            // without UIDPLUS or cut before the expunge.
            if (copies_.Names(message.summary.size, message.summary.internalDate))
              markedWithCopy.push_back(std::move(message.summary));
            return true;
          }
          if (!message.findings.structureDisagrees && !message.findings.attachments.empty() &&
              options_.selects && !options_.selects(DisplayOf(message.summary.structure.header)))
            return true;
          if (message.findings.structureDisagrees) {
            // Only the engine's walk can tell what it holds.
            chosen.push_back(std::move(message.summary));
            return true;
          }
          for (const StructureAttachment& a : message.findings.attachments) {
            std::int64_t mailKB = 0;
            std::int64_t fileKB = 0;
            if (!ShownSizesOf(session_, message.summary.uid, a, mailKB, fileKB, error))
              return false;
            if (options_.removes(a.saveName, mailKB, a.isForwardedMail || a.holdsFiles)) {
              message.summary.structure = {};
              chosen.push_back(std::move(message.summary));
              break;
            }
          }
          return true;
        },
        error, options_.tnefFiles.get());
    if (!scanned) return Fail(error);
    Scanned();
    for (const MessageSummary& message : markedWithCopy) {
      if (!FinishMarkedOriginal(message)) return result_;
      inProgress_ = {};
    }
    chosenCount_ = chosen.size();
    for (const MessageSummary& message : chosen) {
      if (!RewriteMessage(message)) return result_;
      inProgress_ = {};
      // The rest would be downloaded only to be refused in the same way.
      if (overQuota_) break;
      lock_.Refresh();
    }
    return End();
  }

  // The folder locked and opened, and what earlier runs left finished; false when it
  // cannot be rewritten (Result says why).
  bool Begin() {
    std::string error;
    if (!options_.dryRun) {
      const FolderLock::Outcome locked =
          lock_.Take(session_, place_.lockPath, place_.account, place_.folderKey,
                     options_.waitForLock, options_.say, error);
      if (locked != FolderLock::Outcome::Taken) {
        Say(error);
        Hinder(result_, locked == FolderLock::Outcome::Busy     ? run::Hindrance::Busy
                        : session_.LastThrottleSign().throttled ? run::Hindrance::Throttled
                                                                : run::Hindrance::NotLocked);
        return false;
      }
    }
    if (!session_.Open(place_.folder, options_.dryRun, state_, error)) {
      if (session_.ConnectionLost()) return Broken(error);
      Say(error);
      Hinder(result_, session_.LastThrottleSign().throttled ? run::Hindrance::Throttled
                                                            : run::Hindrance::NotFound);
      return false;
    }
    if (const std::string refused = kind_->RefusesFolder(place_.folder, false); !refused.empty()) {
      Say(refused);
      result_.statusText = "not processed";
      return false;
    }
    if (!journal_.Load(place_.earlierJournals, error)) return Broken(error);
    if (options_.dryRun) {
      if (!journal_.Unfinished().empty())
        Say("an earlier run was cut short here; the run finishes its " +
            std::to_string(journal_.Unfinished().size()) +
            " messages first, which this dry run does not count");
    } else if (!FinishEarlierRuns()) {
      return false;
    }
    // What was finished changed the folder: its messages are counted again.
    if (finishedEarlier_) {
      if (!session_.Open(place_.folder, false, state_, error)) return Broken(error);
    }
    if (!options_.dryRun && !copies_.Load(session_, place_.account, place_.folderKey, error)) {
      if (session_.ConnectionLost()) return Broken(error);
      // A server that cannot search header fields leaves the journal alone to find what
      // earlier runs left.
      Say("the server does not search for the field that names an original (" + error +
          "): only this computer's journal finds what earlier runs left");
    }
    return true;
  }

  // A message of the folder counted in its result.
  void Listed(const MessageSummary& message) {
    ++result_.messages;
    result_.bytesBefore += message.size;
  }

  // The scan is over: the rewrites that follow change the folder's bytes.
  void Scanned() {
    scanned_ = true;
    result_.bytesAfter = result_.bytesBefore;
  }

  // Originals left marked expunged where allowed, the lock let go, and the folder's status.
  FolderResult End() {
    ExpungeWhereAllowed();
    lock_.Release();
    if (overQuota_ && !failed_) {
      result_.status = run::Status::NotReplaced;
      Hinder(result_, run::Hindrance::QuotaFull);
    } else if (!failed_) {
      result_.status = someKept_ ? run::Status::SomeKept : run::Status::Done;
      if (result_.statusText.empty()) result_.statusText = someKept_ ? "done, some kept" : "done";
    }
    return result_;
  }

  const FolderResult& Result() const { return result_; }
  const FolderState& State() const { return state_; }
  bool OverQuota() const { return overQuota_; }

  // One message's place taken by `walked`, the new bytes of its walk at `walkTime`: the
  // original as `read` gives it (else downloaded again), then the journal's steps. False when the
  // folder cannot go on; `replaced` whether the new message took the original's place.
  bool ReplaceMessage(const MessageSummary& message, const std::string* read,
                      const std::string& walked, std::int64_t walkTime, bool& replaced) {
    replaced = false;
    Downloaded original;
    if (read != nullptr) {
      inProgress_ = {message.uid, Step::Reading};
      original.bytes = *read;
      original.sha256 = stores::Sha256Hex(original.bytes);
    } else {
      bool skip = false;
      if (!DownloadOriginal(message, original, skip)) return false;
      if (skip) return true;
    }
    const bool crlf = original.bytes.find("\r\n") != std::string::npos;
    const std::string fieldLine = ReplacesFieldLine(FieldFor(message, original, walkTime), crlf);
    ++chosenCount_;
    const bool goesOn = ReplaceOnServer(message, original, fieldLine + walked, walkTime);
    replaced = replaced_;
    inProgress_ = {};
    lock_.Refresh();
    return goesOn;
  }

 private:
  void Say(const std::string& text) { options_.say(place_.label + ": " + text); }

  // Takes a pointer to the counter, so one method serves them all. The counters are atomic because
  // folders handled on several threads share one ProgressCounts. Without a ProgressCounts,
  // onProgress is not called either.
  void Count(std::atomic<std::int64_t> ProgressCounts::*counter, std::int64_t n) {
    if (options_.progress == nullptr) return;
    (options_.progress->*counter) += n;
    if (options_.onProgress) options_.onProgress();
  }

  bool Broken(const std::string& error) {
    Fail(error);
    return false;
  }

  FolderResult Fail(const std::string& error) {
    Say(session_.ConnectionLost() ? error + "; " + StateAfterCut() : error);
    failed_ = true;
    result_.status = run::Status::NotReplaced;
    // A cut connection passes; a fault here (the backup, the journal) waits for someone.
    Hinder(result_, session_.LastThrottleSign().throttled ? run::Hindrance::Throttled
                    : session_.ConnectionLost()           ? run::Hindrance::ConnectionLost
                                                          : run::Hindrance::Failed);
    return result_;
  }

  // Where a cut connection left the folder, for the line that tells of it.
  std::string StateAfterCut() const {
    if (!scanned_ && inProgress_.step == Step::None)
      return std::to_string(result_.rewritten) +
             " messages were rewritten, before the folder's scan was cut; its other messages "
             "are unchanged. Run again to finish it";
    std::string text = std::to_string(result_.rewritten) + " of " + std::to_string(chosenCount_) +
                       " messages rewritten";
    const std::string uid = "message UID " + std::to_string(inProgress_.uid);
    switch (inProgress_.step) {
      case Step::None:
        break;
      case Step::Reading:
        text += ", " + uid + " is unchanged";
        break;
      case Step::BackedUp:
        text += ", " + uid + " is unchanged and its original in " + place_.backupPath;
        break;
      case Step::Appending:
        text += ", the new copy of " + uid + " may have been stored; its original is unchanged " +
                "and in " + place_.backupPath;
        break;
      case Step::Appended:
        text += ", the new copy of " + uid + " is stored, its original not yet deleted";
        break;
      case Step::Removing:
        text += ", the new copy of " + uid + " is stored, its original perhaps marked deleted";
        break;
      case Step::Marked:
        text += ", the new copy of " + uid + " is stored, its original marked deleted";
        break;
    }
    return text + "; the folder's other messages are unchanged. Run again to finish it";
  }

  // The entry is a copy, so the caller's own keeps its old step. An append is forced to the disk
  // only for a message without an identity, since its new UID is then the sole way to find it
  // again.
  bool Record(JournalEntry entry, JournalStep step) {
    entry.step = step;
    // The backup step must be on the disk before the server changes; later steps a rerun
    // finds on the server by Message-ID, or without one by the new message's UID.
    const bool durable =
        step == JournalStep::BackedUp || (step == JournalStep::Appended && entry.identity.empty());
    std::string error;
    if (journal_.Record(entry, durable, error)) return true;
    Fail(error);
    return false;
  }

  // The UID of the message that `entry` describes under today's UIDVALIDITY, found by UID
  // or, under another, by Message-ID and size; nothing when it is not in the folder.
  bool Locate(const JournalEntry& entry, bool newCopy, std::optional<std::uint32_t>& uid) {
    std::string error;
    const std::uint32_t size = newCopy ? entry.newSize : entry.originalSize;
    const std::uint32_t known = newCopy ? entry.newUid : entry.originalUid;
    uid.reset();
    if (entry.uidValidity == state_.uidValidity && known != 0) {
      std::optional<std::uint32_t> found;
      bool deleted = false;
      if (!session_.SizeOfUid(known, found, deleted, error)) {
        Fail(error);
        return false;
      }
      if (found && *found == size) uid = known;
      return true;
    }
    std::vector<std::uint32_t> uids;
    if (newCopy && !entry.sha256.empty()) {
      // The new message names its original: the newest of that size is the one.
      std::vector<std::uint32_t> named;
      const bool searched = session_.SearchHeader(kReplacesFieldName, entry.sha256, named, error);
      if (!searched && session_.ConnectionLost()) {
        Fail(error);
        return false;
      }
      for (auto it = named.rbegin(); it != named.rend() && !uid; ++it) {
        std::optional<std::uint32_t> found;
        bool deleted = false;
        if (!session_.SizeOfUid(*it, found, deleted, error)) {
          Fail(error);
          return false;
        }
        if (found && *found == size) uid = *it;
      }
      // A server that cannot search for the field is asked by the Message-ID.
      if (searched) return true;
    }
    if (entry.identity.empty()) return true;
    if (!session_.FindByIdentity(entry.identity, size, uids, error)) {
      Fail(error);
      return false;
    }
    if (!uids.empty()) uid = newCopy ? uids.back() : uids.front();
    return true;
  }

  // A run cut short left messages between two steps: the new message appended or not, the
  // original marked or not. Each is taken on from where it stopped.
  bool FinishEarlierRuns() {
    for (JournalEntry entry : journal_.Unfinished()) {
      inProgress_ = {entry.originalUid, Step::Appended};
      std::optional<std::uint32_t> copy;
      std::optional<std::uint32_t> original;
      if (!Locate(entry, true, copy) || !Locate(entry, false, original)) return false;
      if (original && copy && *original != *copy) {
        // Without UIDPLUS an original marked deleted was counted by the run that marked it.
        const bool countedBefore = entry.step == JournalStep::Deleted && !session_.HasUidPlus();
        entry.originalUid = *original;
        entry.newUid = *copy;
        entry.uidValidity = state_.uidValidity;
        if (!RemoveOriginal(entry, Carry::NoDeleted)) return false;
        if (!countedBefore) ++result_.rewritten;
        finishedEarlier_ = true;
        continue;
      }
      // Either the new message never reached the server (the original is taken again by
      // this run's scan), or the original is already gone, or one of them cannot be found
      // by the journal's UIDs (another UIDVALIDITY, no Message-ID): the new messages on the
      // server, which name their originals, tell the scan what is left.
      if (!Record(entry, JournalStep::Done)) return false;
    }
    return true;
  }

  // Which of the original's late flag changes go to the new message.
  enum class Carry {
    All,        // this run appended it with entry.flags
    NoDeleted,  // a rerun by the journal: a \Deleted may be the cut run's own mark
    AddOnly,    // a rerun by the server alone: what the new message got is not known
  };

  // What another client changed on the original since the new message was appended goes
  // to the new message too; read once more just before the original is marked. False when
  // the folder cannot go on; `gone` when the original no longer is.
  bool CarryLateFlags(JournalEntry& entry, Carry carry, bool& gone, std::uint64_t& modseq) {
    std::string error;
    std::vector<std::string> now;
    bool present = false;
    if (!session_.FetchFlags(entry.originalUid, now, present, error, &modseq)) {
      Fail(error);
      return false;
    }
    gone = !present;
    if (gone) return true;
    std::vector<std::string> added = FlagsMissing(now, entry.flags);
    if (carry == Carry::NoDeleted) std::erase(added, "\\Deleted");
    const std::vector<std::string> removed =
        carry == Carry::AddOnly ? std::vector<std::string>() : FlagsMissing(entry.flags, now);
    if (added.empty() && removed.empty()) return true;
    if (!session_.ChangeFlags(entry.newUid, added, removed, error)) {
      Fail(error);
      return false;
    }
    entry.flags = now;
    return true;
  }

  // The original marked \Deleted once its flags are on the new message. With CONDSTORE the
  // mark only holds where no client changed them since they were read; else they are
  // carried again.
  bool MarkOriginal(JournalEntry& entry, Carry carry, bool& gone) {
    std::string error;
    for (int attempt = 0; attempt < 5; ++attempt) {
      std::uint64_t modseq = 0;
      if (!CarryLateFlags(entry, carry, gone, modseq)) return false;
      if (gone || !kind_->MarksDeleted()) return true;
      if (!session_.MarkDeleted(entry.originalUid, error, modseq)) {
        Fail(error);
        return false;
      }
      if (modseq == 0) return true;
      std::vector<std::string> now;
      bool present = false;
      if (!session_.FetchFlags(entry.originalUid, now, present, error)) {
        Fail(error);
        return false;
      }
      if (!present || HasFlag(now, "\\Deleted")) return true;
    }
    Fail("message UID " + std::to_string(entry.originalUid) +
         ": its flags keep changing; the original is not marked");
    return false;
  }

  // The journal's "deleted" step: the original's late flags carried to the new message,
  // then the original taken out of the folder (folder_kind.h).
  bool DeleteOriginal(JournalEntry& entry, Carry carry, bool& gone) {
    std::string error;
    inProgress_.step = Step::Removing;
    gone = false;
    bool marked = false;
    if (entry.step != JournalStep::Deleted) {
      if (!MarkOriginal(entry, carry, gone)) return false;
      if (gone) return Record(entry, JournalStep::Done);
      marked = kind_->MarksDeleted();
    }
    if (!kind_->TakeOut(entry.originalUid, marked, error)) {
      Fail(error);
      return false;
    }
    if (!Record(entry, JournalStep::Deleted)) return false;
    // A kind that moves its originals out tells a cut of that step as still under way.
    if (kind_->MarksDeleted()) inProgress_.step = Step::Marked;
    return true;
  }

  // The journal's "expunged" step; without UIDPLUS the original stays marked, for
  // ExpungeWhereAllowed.
  bool ExpungeOriginal(JournalEntry& entry) {
    std::string error;
    const FolderKind::Removed removed = kind_->Expunge(
        entry.originalUid, place_.folder,
        [&](std::vector<std::uint32_t>& moved, std::string& why) {
          return entry.identity.empty() ||
                 session_.FindByIdentity(entry.identity, entry.originalSize, moved, why);
        },
        [&](const std::string& text) { Say(text); }, error);
    if (removed == FolderKind::Removed::Failed) {
      Fail(error);
      return false;
    }
    if (removed == FolderKind::Removed::Marked) {
      ours_.insert(entry.originalUid);
      return true;
    }
    return Record(entry, JournalStep::Done);
  }

  bool RemoveOriginal(JournalEntry& entry, Carry carry = Carry::All) {
    bool gone = false;
    return DeleteOriginal(entry, carry, gone) && (gone || ExpungeOriginal(entry));
  }

  // The original as downloaded, walked where it lies in memory.
  struct Downloaded {
    std::string bytes;
    std::string sha256;
  };

  // False when the folder cannot go on; `skip` when the message is no longer there.
  bool DownloadOriginal(const MessageSummary& message, Downloaded& out, bool& skip) {
    std::string error;
    skip = false;
    inProgress_ = {message.uid, Step::Reading};
    // A message another client expunged comes back empty, or not at all.
    if (!session_.Download(message.uid, out.bytes, error) || out.bytes.empty()) {
      if (session_.ConnectionLost()) {
        Fail(error);
        return false;
      }
      std::optional<std::uint32_t> size;
      bool deleted = false;
      if (session_.SizeOfUid(message.uid, size, deleted, error) && !size) {
        Say("message UID " + std::to_string(message.uid) +
            " was removed by another client during the run; skipped");
        skip = true;
        return true;
      }
      Fail(error.empty() ? "message UID " + std::to_string(message.uid) + " came back empty"
                         : error);
      return false;
    }
    out.sha256 = stores::Sha256Hex(out.bytes);
    Count(&ProgressCounts::downloaded, 1);
    return true;
  }

  ReplacesField FieldFor(const MessageSummary& message, const Downloaded& original,
                         std::int64_t walkTime) const {
    ReplacesField field;
    field.sha256 = original.sha256;
    field.size = static_cast<std::uint32_t>(original.bytes.size());
    field.internalDate = message.internalDate;
    field.account = place_.account;
    field.folder = place_.folderKey;
    field.options = stores::Sha256Hex(options_.walkOptions).substr(0, 16);
    field.walkTime = walkTime;
    return field;
  }

  // The new message an earlier run stored for this original, if one is on the server: one
  // whose field names it and whose bytes are, after the field, what this run's walk makes
  // of the original at the earlier walk's clock. Another copy is an ordinary message. False
  // when the folder cannot go on; `otherOptions` when a copy was made with other options.
  bool FindEarlierCopy(const MessageSummary& message, const Downloaded& original,
                       std::optional<ServerCopy>& found, bool& otherOptions) {
    found.reset();
    otherOptions = false;
    const std::string ours = FieldFor(message, original, 0).options;
    // Made at the first walk that detaches, and gone with everything in it at the end.
    std::unique_ptr<ScratchFolder> scratch;
    for (const ServerCopy& candidate : copies_.Of(original.sha256)) {
      if (candidate.field.size != original.bytes.size() || candidate.uid == message.uid) continue;
      if (candidate.field.options != ours) {
        otherOptions = true;
        continue;
      }
      std::string error;
      std::string bytes;
      if (!session_.Download(candidate.uid, bytes, error)) {
        Fail(error);
        return false;
      }
      std::size_t fieldLength = 0;
      const std::optional<ReplacesField> field = ParseReplacesField(bytes, fieldLength);
      if (!field || field->sha256 != original.sha256 || field->walkTime <= 0) continue;
      // Walked again into a scratch folder: nothing is detached twice.
      if (!place_.detachFolder.empty() && !scratch) {
        scratch = std::make_unique<ScratchFolder>(ScratchRoot());
        if (scratch->Path().empty()) {
          Fail("cannot make a private folder in " + ScratchRoot());
          return false;
        }
      }
      const std::string detach = scratch ? (fs::path(scratch->Path()) / "d").string() : "";
      MessageRewrite walked =
          options_.rewrite(original.bytes, detach, place_.label, message.sequence, field->walkTime,
                           {place_.folder, message.uid, state_.uidValidity});
      if (!walked.completed) continue;
      std::string expected = std::move(walked.newMessage);
      if (!detach.empty()) {
        // The listing names the files where the cut run saved them, as a path or a URL.
        expected = ReplacedAll(expected, FileUrlOf(detach), FileUrlOf(place_.detachFolder));
        expected = ReplacedAll(expected, detach, place_.detachFolder);
      }
      if (std::string_view(bytes).substr(fieldLength) == expected) {
        found = candidate;
        return true;
      }
    }
    return true;
  }

  // False when the folder cannot go on (the connection or the disk failed).
  bool RewriteMessage(const MessageSummary& message) {
    Downloaded original;
    bool skip = false;
    if (!DownloadOriginal(message, original, skip)) return false;
    if (skip) return true;
    if (!options_.dryRun) {
      std::optional<ServerCopy> earlier;
      bool otherOptions = false;
      if (!FindEarlierCopy(message, original, earlier, otherOptions)) return false;
      if (earlier) return CompleteEarlierCopy(message, original, *earlier);
      if (otherOptions) {
        Say("message UID " + std::to_string(message.uid) +
            ": an earlier run with other options left a new message for it; both are left as "
            "they are");
        someKept_ = true;
        return true;
      }
    }
    MessageRewrite walked =
        options_.rewrite(original.bytes, place_.detachFolder, place_.label, message.sequence, 0,
                         {place_.folder, message.uid, state_.uidValidity});
    if (walked.someKept) someKept_ = true;
    if (!walked.completed) {
      Say("message UID " + std::to_string(message.uid) + " could not be walked; it is unchanged");
      someKept_ = true;
      return true;
    }
    if (walked.removed == 0) return true;
    const bool crlf = original.bytes.find("\r\n") != std::string::npos;
    const std::string fieldLine =
        ReplacesFieldLine(FieldFor(message, original, walked.walkTime), crlf);
    if (options_.dryRun) {
      result_.removed += walked.removed;
      Counted(message, walked.newBytes + static_cast<std::int64_t>(fieldLine.size()));
      return true;
    }
    if (!ReplaceOnServer(message, original, fieldLine + walked.newMessage, walked.walkTime))
      return false;
    if (replaced_) result_.removed += walked.removed;
    return true;
  }

  // How a step of a message's rewrite ends: the next step follows, the message is left as
  // it is (told, journalled), or the folder cannot go on.
  enum class Then { Next, Settled, Broken };

  // The original's place taken by `rewritten`, one journal step after the other; false
  // when the folder cannot go on. `replaced_` tells whether the new message took it.
  bool ReplaceOnServer(const MessageSummary& message, const Downloaded& original,
                       const std::string& rewritten, std::int64_t walkTime) {
    replaced_ = false;
    JournalEntry entry = EntryFor(message, original);
    entry.newSize = static_cast<std::uint32_t>(rewritten.size());
    Then then = BackUp(message, original, entry) ? Then::Next : Then::Broken;
    if (then == Then::Next) {
      inProgress_.step = Step::BackedUp;
      then = AppendNew(message, entry, rewritten);
    }
    if (then == Then::Next) then = VerifyNew(message, original, entry, walkTime);
    bool gone = false;
    if (then == Then::Next && !DeleteOriginal(entry, Carry::All, gone)) then = Then::Broken;
    if (then == Then::Next && !gone && !ExpungeOriginal(entry)) then = Then::Broken;
    if (then != Then::Next) return then == Then::Settled;
    replaced_ = true;
    Counted(message, static_cast<std::int64_t>(rewritten.size()));
    return true;
  }

  // The journal's "appended" step, with the flags of the last moment: another client may
  // have changed them since the scan.
  Then AppendNew(const MessageSummary& message, JournalEntry& entry, const std::string& rewritten) {
    std::string error;
    bool present = false;
    if (!session_.FetchFlags(message.uid, entry.flags, present, error)) {
      Fail(error);
      return Then::Broken;
    }
    if (!present || HasFlag(entry.flags, "\\Deleted")) {
      Say("message UID " + std::to_string(message.uid) +
          (present ? " was marked deleted by another client; it is left as it is"
                   : " was removed by another client during the run; skipped"));
      return Settled(entry);
    }
    inProgress_.step = Step::Appending;
    const AppendResult appended =
        session_.Append(place_.folder, entry.flags, message.internalDate, rewritten);
    if (!appended.appended) {
      if (appended.overQuota) {
        Say("message UID " + std::to_string(message.uid) +
            ": the server refused the new message, the mailbox is over its quota" +
            (appended.said.empty() ? "" : " (it said \"" + appended.said + "\")") +
            "; the folder's rewriting ends here, its originals stay as they were");
        overQuota_ = true;
        return Settled(entry);
      }
      Fail(appended.error);
      return Then::Broken;
    }
    inProgress_.step = Step::Appended;
    entry.newUid = appended.uid;
    return Then::Next;
  }

  // The journal's "verified" step: the new message found on the server by its UID and
  // size, and given the original's labels.
  Then VerifyNew(const MessageSummary& message, const Downloaded& original, JournalEntry& entry,
                 std::int64_t walkTime) {
    std::string error;
    std::optional<std::uint32_t> copy;
    if (!Locate(entry, true, copy)) return Then::Broken;
    if (!copy) {
      Say("message UID " + std::to_string(message.uid) +
          ": the new message cannot be found on the server after it was appended; the "
          "original stays");
      someKept_ = true;
      return Settled(entry);
    }
    entry.newUid = *copy;
    copies_.Add({*copy, FieldFor(message, original, walkTime)});
    if (!kind_->GiveLabels(entry.newUid, entry.labels, error)) {
      Fail(error);
      return Then::Broken;
    }
    return Record(entry, JournalStep::Appended) ? Then::Next : Then::Broken;
  }

  // The message's rewrite ends here with its original in place.
  Then Settled(JournalEntry& entry) {
    return Record(entry, JournalStep::Done) ? Then::Settled : Then::Broken;
  }

  JournalEntry EntryFor(const MessageSummary& message, const Downloaded& original) const {
    JournalEntry entry;
    entry.uidValidity = state_.uidValidity;
    entry.originalUid = message.uid;
    entry.originalSize = message.size;
    entry.identity = IdentityOf(original.bytes);
    entry.sha256 = original.sha256;
    entry.flags = message.flags;
    entry.internalDate = message.internalDate;
    return entry;
  }

  // The journal's "backed up" step: the original into the backup, with its journal line;
  // its labels read first, so that the journal has them and the new message gets them.
  bool BackUp(const MessageSummary& message, const Downloaded& original, JournalEntry& entry) {
    std::string error;
    if (!kind_->ReadLabels(message.uid, entry.labels, error)) {
      Fail(error);
      return false;
    }
    if (!AppendToBackup(place_.backupPath, original.bytes, message.internalDate, error)) {
      Fail(error + "; the message is unchanged on the server");
      return false;
    }
    return Record(entry, JournalStep::BackedUp);
  }

  // An earlier run, here or elsewhere, stored the new message and was cut before the
  // original was gone: the original is backed up here too and removed.
  bool CompleteEarlierCopy(const MessageSummary& message, const Downloaded& original,
                           const ServerCopy& copy) {
    JournalEntry entry = EntryFor(message, original);
    entry.newUid = copy.uid;
    std::string error;
    std::optional<std::uint32_t> size;
    bool deleted = false;
    if (!session_.SizeOfUid(copy.uid, size, deleted, error)) {
      Fail(error);
      return false;
    }
    entry.newSize = size.value_or(0);
    // The copy got the original's flags of its moment, and either may have changed since:
    // the original's flags it lacks are added to it, none taken away.
    bool present = false;
    if (!session_.FetchFlags(copy.uid, entry.flags, present, error)) {
      Fail(error);
      return false;
    }
    if (!BackUp(message, original, entry) || !Record(entry, JournalStep::Appended)) return false;
    if (!RemoveOriginal(entry, Carry::AddOnly)) return false;
    Say("message UID " + std::to_string(message.uid) +
        ": the new message an earlier run stored is UID " + std::to_string(copy.uid) +
        "; the original is removed now");
    // The copy was counted with the folder's messages already: only the original goes.
    Counted(message, 0);
    return true;
  }

  // An original marked \Deleted whose new message is on the server: expunged, as the cut
  // run would have done.
  bool FinishMarkedOriginal(const MessageSummary& message) {
    if (ours_.count(message.uid) != 0) return true;  // the journal's, this run
    Downloaded original;
    bool skip = false;
    if (!DownloadOriginal(message, original, skip)) return false;
    if (skip) return true;
    std::optional<ServerCopy> earlier;
    bool otherOptions = false;
    if (!FindEarlierCopy(message, original, earlier, otherOptions)) return false;
    if (!earlier) return true;  // the user's own mark: left alone
    JournalEntry entry = EntryFor(message, original);
    entry.newUid = earlier->uid;
    if (!BackUp(message, original, entry) || !Record(entry, JournalStep::Deleted)) return false;
    if (!RemoveOriginal(entry)) return false;
    // Without UIDPLUS the run that marked it counted it; one cut before its expunge did not.
    if (session_.HasUidPlus()) {
      ++result_.rewritten;
      result_.bytesAfter -= message.size;
    }
    return true;
  }

  // If 5,000,000 bytes shrink to 20,000, bytesAfter falls by 4,980,000 and bytesFreed rises by the
  // same amount.
  void Counted(const MessageSummary& message, std::int64_t newBytes) {
    ++result_.rewritten;
    result_.bytesAfter += newBytes - message.size;
    Count(&ProgressCounts::rewritten, 1);
    Count(&ProgressCounts::bytesFreed, static_cast<std::int64_t>(message.size) - newBytes);
  }

  // Without UIDPLUS the originals stay marked \Deleted; --expunge removes them with EXPUNGE
  // only when no other message of the folder is marked, as EXPUNGE would take those too.
  void ExpungeWhereAllowed() {
    if (ours_.empty()) return;
    if (!options_.expunge) {
      Say(std::to_string(ours_.size()) +
          " originals are marked \\Deleted but not expunged: the server cannot expunge single "
          "messages (no UIDPLUS). Expunge them in a mail program, or run again with --expunge");
      result_.statusText = "originals marked deleted";
      return;
    }
    std::vector<std::uint32_t> marked;
    std::string error;
    if (!session_.FindDeleted(marked, error)) {
      Fail(error);
      return;
    }
    // With 10 and 12 in ours_ and 10, 12 and 15 marked in the folder, 15 is not ours and nothing
    // is expunged.
    const bool onlyOurs = std::all_of(marked.begin(), marked.end(),
                                      [&](std::uint32_t uid) { return ours_.count(uid) != 0; });
    if (!onlyOurs) {
      Say("--expunge: other messages of the folder are marked \\Deleted too; nothing was "
          "expunged, " +
          std::to_string(ours_.size()) + " originals stay marked");
      result_.statusText = "originals marked deleted";
      return;
    }
    if (!session_.ExpungeAll(error)) {
      Fail(error);
      return;
    }
    // ours_ keeps just the UIDs, so the closing entry carries the UIDVALIDITY and the original's
    // UID, and its other fields stay at their defaults.
    for (std::uint32_t uid : ours_) {
      JournalEntry done;
      done.uidValidity = state_.uidValidity;
      done.originalUid = uid;
      if (!Record(done, JournalStep::Done)) return;
    }
  }

  ImapSession& session_;
  const FolderPlace& place_;
  const ImapRunOptions& options_;
  RewriteJournal journal_;
  std::unique_ptr<FolderKind> kind_;
  FolderLock lock_;
  ServerCopies copies_;  // the new messages of earlier runs in the folder
  FolderState state_;
  FolderResult result_;
  std::set<std::uint32_t> ours_;  // originals marked \Deleted, not yet expunged
  // The message being changed, for the line a cut connection gives.
  enum class Step { None, Reading, BackedUp, Appending, Appended, Removing, Marked };
  struct InProgress {
    std::uint32_t uid = 0;
    Step step = Step::None;
  } inProgress_;
  std::size_t chosenCount_ = 0;
  bool scanned_ = false;
  bool overQuota_ = false;
  bool replaced_ = false;
  bool someKept_ = false;
  bool failed_ = false;
  bool finishedEarlier_ = false;
};

}  // namespace

class FolderRewriter::Steps : public FolderRewrite {
  using FolderRewrite::FolderRewrite;
};

FolderRewriter::FolderRewriter(ImapSession& session, const FolderPlace& place,
                               const ImapRunOptions& options)
    : steps_(std::make_unique<Steps>(session, place, options)) {}

FolderRewriter::~FolderRewriter() = default;

bool FolderRewriter::Begin() {
  return steps_->Begin();
}

void FolderRewriter::Listed(const MessageSummary& message) {
  steps_->Listed(message);
}

void FolderRewriter::Scanned() {
  steps_->Scanned();
}

bool FolderRewriter::Replace(const MessageSummary& message, const std::string* read,
                             const std::string& walked, std::int64_t walkTime, bool& replaced) {
  return steps_->ReplaceMessage(message, read, walked, walkTime, replaced);
}

bool FolderRewriter::OverQuota() const {
  return steps_->OverQuota();
}

FolderResult FolderRewriter::End() {
  return steps_->End();
}

const FolderResult& FolderRewriter::Result() const {
  return steps_->Result();
}

const FolderState& FolderRewriter::State() const {
  return steps_->State();
}

// Binary mode keeps the line ends as they are; the size of this text is later compared with the
// size the server reports.
bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

FolderResult RewriteFolder(ImapSession& session, const FolderPlace& place,
                           const ImapRunOptions& options) {
  return FolderRewrite(session, place, options).Run();
}

}  // namespace vantrel::imap
