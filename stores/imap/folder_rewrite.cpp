#include "folder_rewrite.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "backup_mbox.h"
#include "folder_list.h"
#include "message_display.h"
#include "rewrite_journal.h"
#include "scratch_folder.h"

namespace vantrel::imap {

namespace {

namespace fs = std::filesystem;

// Gmail's folders of every message and of deleted ones, when its LIST marks none \All or
// \Trash.
constexpr const char* kGmailAllMail = "[Gmail]/All Mail";
constexpr const char* kGmailTrash = "[Gmail]/Trash";

std::string JournalPathOf(const std::string& backupPath) {
  return fs::path(backupPath).replace_extension(".journal").string();
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

class FolderRewrite {
 public:
  FolderRewrite(ImapSession& session, const FolderPlace& place, const ImapRunOptions& options)
      : session_(session),
        place_(place),
        options_(options),
        journal_(JournalPathOf(place.backupPath)) {
    result_.label = place.label;
  }

  FolderResult Run() {
    std::string error;
    if (!session_.Open(place_.folder, options_.dryRun, state_, error)) {
      Say(error);
      result_.statusText = "not found";
      return result_;
    }
    if (session_.HasGmailExtension()) {
      const std::string allMail = session_.SpecialUseFolder("All", kGmailAllMail);
      if (place_.folder != allMail) {
        // A Gmail folder is a label: a message taken out of it stays in "All Mail", so the
        // new one would be a second copy there and nothing would be freed.
        Say("on Gmail give the folder \"" + allMail +
            "\": the other folders are labels of "
            "its messages; nothing was changed");
        result_.statusText = "not processed";
        return result_;
      }
    }
    if (!journal_.Load(error)) return Fail(error);
    if (options_.dryRun) {
      if (!journal_.Unfinished().empty())
        Say("an earlier run was cut short here; the run finishes its " +
            std::to_string(journal_.Unfinished().size()) +
            " messages first, which this dry run does not count");
    } else if (!FinishEarlierRuns()) {
      return result_;
    }
    // What was finished changed the folder: its messages are counted again.
    if (finishedEarlier_) {
      if (!session_.Open(place_.folder, false, state_, error)) return Fail(error);
    }
    std::vector<MessageSummary> chosen;
    const bool scanned = ScanFolder(
        session_, state_.exists, options_.progress,
        [&](ScannedMessage& message) {
          ++result_.messages;
          result_.bytesBefore += message.summary.size;
          const auto& flags = message.summary.flags;
          if (std::find(flags.begin(), flags.end(), "\\Deleted") != flags.end()) return true;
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
            if (options_.removes(a.saveName, mailKB, a.isForwardedMail)) {
              message.summary.structure = {};
              chosen.push_back(std::move(message.summary));
              break;
            }
          }
          return true;
        },
        error);
    if (!scanned) return Fail(error);
    result_.bytesAfter = result_.bytesBefore;
    for (const MessageSummary& message : chosen) {
      if (!RewriteMessage(message)) return result_;
    }
    ExpungeWhereAllowed();
    if (!failed_) {
      result_.status = someKept_ ? FolderStatus::SomeKept : FolderStatus::Done;
      if (result_.statusText.empty()) result_.statusText = someKept_ ? "done, some kept" : "done";
    }
    return result_;
  }

 private:
  void Say(const std::string& text) { options_.say(place_.label + ": " + text); }

  void Count(std::atomic<std::int64_t> ProgressCounts::*counter, std::int64_t n) {
    if (options_.progress == nullptr) return;
    (options_.progress->*counter) += n;
    if (options_.onProgress) options_.onProgress();
  }

  FolderResult Fail(const std::string& error) {
    Say(error);
    failed_ = true;
    result_.status = FolderStatus::NotFinished;
    result_.statusText = "stopped";
    return result_;
  }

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
    if (entry.identity.empty()) return true;
    std::vector<std::uint32_t> uids;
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
      std::optional<std::uint32_t> copy;
      std::optional<std::uint32_t> original;
      if (!Locate(entry, true, copy) || !Locate(entry, false, original)) return false;
      const bool sameValidity = entry.uidValidity == state_.uidValidity;
      if (!sameValidity && entry.identity.empty()) {
        Say("message UID " + std::to_string(entry.originalUid) +
            " of an earlier, interrupted run has no Message-ID or Date and the folder's "
            "UIDVALIDITY "
            "changed: it cannot be found again; its original is in " +
            place_.backupPath);
        if (!Record(entry, JournalStep::Done)) return false;
        continue;
      }
      if (original && copy && *original != *copy) {
        entry.originalUid = *original;
        entry.newUid = *copy;
        entry.uidValidity = state_.uidValidity;
        if (!RemoveOriginal(entry)) return false;
        ++result_.rewritten;
        finishedEarlier_ = true;
        continue;
      }
      // Either the new message never reached the server (the original is taken again by
      // this run's scan) or the original is already gone: nothing is left to do.
      if (!Record(entry, JournalStep::Done)) return false;
    }
    return true;
  }

  bool RemoveOriginal(JournalEntry& entry) {
    std::string error;
    if (session_.HasGmailExtension()) return RemoveFromGmail(entry);
    if (!session_.MarkDeleted(entry.originalUid, error)) {
      Fail(error);
      return false;
    }
    if (!Record(entry, JournalStep::Deleted)) return false;
    if (!session_.HasUidPlus()) {
      ours_.insert(entry.originalUid);
      return true;
    }
    if (!session_.ExpungeUid(entry.originalUid, error)) {
      Fail(error);
      return false;
    }
    return Record(entry, JournalStep::Done);
  }

  // On Gmail a message marked deleted in "All Mail" only loses a label; it is gone for good
  // once moved to the Trash and expunged there.
  bool RemoveFromGmail(JournalEntry& entry) {
    std::string error;
    const std::string trash = session_.SpecialUseFolder("Trash", kGmailTrash);
    if (!session_.MoveTo(entry.originalUid, trash, error)) {
      Fail(error);
      return false;
    }
    if (!Record(entry, JournalStep::Deleted)) return false;
    FolderState trashState;
    std::vector<std::uint32_t> moved;
    if (!session_.Open(trash, false, trashState, error) ||
        (!entry.identity.empty() &&
         !session_.FindByIdentity(entry.identity, entry.originalSize, moved, error))) {
      Fail(error);
      return false;
    }
    for (std::uint32_t uid : moved) {
      if (!session_.MarkDeleted(uid, error) || !session_.ExpungeUid(uid, error)) {
        Fail(error);
        return false;
      }
    }
    if (moved.empty()) {
      Say("message UID " + std::to_string(entry.originalUid) + ": the original is in " + trash +
          ", which empties itself after 30 days");
    }
    FolderState again;
    if (!session_.Open(place_.folder, false, again, error)) {
      Fail(error);
      return false;
    }
    return Record(entry, JournalStep::Done);
  }

  // False when the folder cannot go on (the connection or the disk failed).
  bool RewriteMessage(const MessageSummary& message) {
    std::string error;
    std::string original;
    // A message another client expunged comes back empty, or not at all.
    if (!session_.Download(message.uid, original, error) || original.empty()) {
      std::optional<std::uint32_t> size;
      bool deleted = false;
      if (session_.SizeOfUid(message.uid, size, deleted, error) && !size) {
        Say("message UID " + std::to_string(message.uid) +
            " was removed by another client during the run; skipped");
        return true;
      }
      Fail(error.empty() ? "message UID " + std::to_string(message.uid) + " came back empty"
                         : error);
      return false;
    }
    ScratchFolder scratch(ScratchRoot());
    if (scratch.Path().empty()) {
      Fail("cannot make a private folder in " + ScratchRoot());
      return false;
    }
    const std::string messagePath = (fs::path(scratch.Path()) / "message").string();
    if (!WriteWholeFile(messagePath, original)) {
      Fail("cannot write " + messagePath);
      return false;
    }
    Count(&ProgressCounts::downloaded, 1);
    const MessageRewrite walked =
        options_.rewrite(messagePath, place_.detachFolder, place_.label, message.sequence,
                         {place_.folder, message.uid, state_.uidValidity});
    if (walked.someKept) someKept_ = true;
    if (!walked.completed) {
      Say("message UID " + std::to_string(message.uid) + " could not be walked; it is unchanged");
      someKept_ = true;
      return true;
    }
    if (walked.removed == 0) return true;
    if (options_.dryRun) {
      result_.removed += walked.removed;
      Counted(message, walked.newBytes);
      return true;
    }
    std::string rewritten;
    if (!ReadWholeFile(walked.newMessagePath, rewritten)) {
      Fail("cannot read the rewritten message " + walked.newMessagePath);
      return false;
    }

    if (!AppendToBackup(place_.backupPath, original, error)) {
      Fail(error + "; the message is unchanged on the server");
      return false;
    }
    JournalEntry entry;
    entry.uidValidity = state_.uidValidity;
    entry.originalUid = message.uid;
    entry.originalSize = message.size;
    entry.newSize = static_cast<std::uint32_t>(rewritten.size());
    entry.identity = IdentityOf(original);
    if (!Record(entry, JournalStep::BackedUp)) return false;

    std::vector<std::string> labels;
    if (session_.HasGmailExtension() && !session_.FetchGmailLabels(message.uid, labels, error)) {
      Fail(error);
      return false;
    }
    const AppendResult appended =
        session_.Append(place_.folder, message.flags, message.internalDate, rewritten);
    if (!appended.appended) {
      if (appended.overQuota) {
        Say("message UID " + std::to_string(message.uid) +
            ": the server refused the new message, its quota is full (" + appended.error +
            "); the original stays as it was");
        result_.statusText = "quota full";
        someKept_ = true;
        return Record(entry, JournalStep::Done);
      }
      Fail(appended.error);
      return false;
    }
    std::optional<std::uint32_t> copy;
    entry.newUid = appended.uid;
    if (!Locate(entry, true, copy)) return false;
    if (!copy) {
      Say("message UID " + std::to_string(message.uid) +
          ": the new message cannot be found on the server after it was appended" +
          (entry.identity.empty() ? " (the message has no Message-ID or Date to search by)" : "") +
          "; the original stays");
      someKept_ = true;
      return Record(entry, JournalStep::Done);
    }
    entry.newUid = *copy;
    if (!session_.AddGmailLabels(entry.newUid, labels, error)) {
      Fail(error);
      return false;
    }
    if (!Record(entry, JournalStep::Appended)) return false;
    if (!RemoveOriginal(entry)) return false;
    result_.removed += walked.removed;
    Counted(message, static_cast<std::int64_t>(rewritten.size()));
    return true;
  }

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
  FolderState state_;
  FolderResult result_;
  std::set<std::uint32_t> ours_;  // originals marked \Deleted, not yet expunged
  bool someKept_ = false;
  bool failed_ = false;
  bool finishedEarlier_ = false;
};

}  // namespace

FolderResult RewriteFolder(ImapSession& session, const FolderPlace& place,
                           const ImapRunOptions& options) {
  return FolderRewrite(session, place, options).Run();
}

}  // namespace vantrel::imap
