#include "imap_store.h"

#include <ctime>

#include "backup_mbox.h"
#include "folder_list.h"
#include "folder_lock.h"
#include "folder_rewrite.h"
#include "replaces_field.h"
#include "throttled_connect.h"

namespace vantrel::imap {

namespace {

// The settings of a store opened by its address alone.
ImapRunOptions DefaultOptions() {
  ImapRunOptions options;
  options.stateRoot = DefaultStateFolder();
  options.backupRoot = options.stateRoot;
  return options;
}

stores::ListedAttachment Listed(const StructureAttachment& a, std::int64_t mailKB,
                                std::int64_t fileKB) {
  stores::ListedAttachment listed;
  listed.name = a.name;
  listed.saveName = a.saveName;
  listed.mailKB = mailKB;
  listed.fileKB = fileKB;
  listed.forwarded = a.forwarded;
  listed.walkedInto = a.isForwardedMail || a.holdsFiles;
  return listed;
}

}  // namespace

ImapFolderStore::ImapFolderStore(const std::string& address)
    : ImapFolderStore(address, DefaultOptions()) {}

ImapFolderStore::ImapFolderStore(const std::string& address, ImapRunOptions options)
    : Store(address), options_(std::move(options)), backoff_(options_.throttle) {
  address_ = ParseImapAddress(address, addressProblem_);
  if (address_) address_->withSubfolders = false;
  // What the rewrite says goes to the caller's `say`, and is kept for the reason of a
  // message it did not replace.
  auto said = options_.say;
  options_.say = [this, said](const std::string& text) {
    told_.push_back(text);
    if (said) said(text);
  };
}

ImapFolderStore::~ImapFolderStore() {
  EndReplacing();
  if (session_ != nullptr && !session_->ConnectionLost()) session_->Logout();
}

stores::StoreCapabilities ImapFolderStore::Capabilities() const {
  const std::lock_guard lock(mutex_);
  stores::StoreCapabilities capabilities;
  capabilities.structureScan = true;
  capabilities.exchangeInPlace = !options_.dryRun;
  capabilities.expungeByUid = session_ != nullptr && session_->HasUidPlus();
  return capabilities;
}

bool ImapFolderStore::Connected(std::string& problem) const {
  if (!address_) {
    problem = addressProblem_;
    return false;
  }
  if (session_ != nullptr) {
    if (!session_->ConnectionLost()) return true;
    problem = session_->LostText();
    return false;
  }
  const std::optional<Secret> secret =
      ObtainSecret(options_.connect.credentials, DisplayName(*address_), problem);
  if (!secret) return false;
  // A server that throttles logins is waited for as in a run (throttle_backoff.h).
  auto session = std::make_unique<ImapSession>();
  if (ConnectThrottled(*session, *address_, options_.connect.caFile, *secret, backoff_,
                       options_.say, problem) != ConnectOutcome::Connected)
    return false;
  session_ = std::move(session);
  return true;
}

std::vector<stores::StoredMessage> ImapFolderStore::Messages() const {
  const std::lock_guard lock(mutex_);
  std::vector<stores::StoredMessage> messages;
  listed_.clear();
  std::string problem;
  if (!Connected(problem)) {
    lastProblem_ = problem;
    return messages;
  }
  // A folder the rewrite has begun is open for changes; else it is only looked at.
  const std::string folder = FolderKey(address_->folder);
  if (!begun_ && !session_->Open(folder, true, state_, problem)) {
    lastProblem_ = problem;
    return messages;
  }
  // The folder's result counts the first listing of the run.
  const bool counting = begun_ && !counted_;
  if (begun_) state_ = rewriter_->State();
  const bool scanned = ScanFolder(
      *session_, state_.exists, options_.progress,
      [&](ScannedMessage& scanned) {
        stores::StoredMessage message;
        const MessageSummary& summary = scanned.summary;
        message.name = std::to_string(summary.uid);
        message.uid = summary.uid;
        message.size = summary.size;
        message.flags = summary.flags;
        message.dateSeconds = InternalDateMoment(summary.internalDate).value_or(0);
        if (!scanned.findings.structureDisagrees) {
          std::vector<stores::ListedAttachment> attachments;
          for (const StructureAttachment& a : scanned.findings.attachments) {
            std::int64_t mailKB = 0;
            std::int64_t fileKB = 0;
            if (!ShownSizesOf(*session_, summary.uid, a, mailKB, fileKB, problem)) return false;
            attachments.push_back(Listed(a, mailKB, fileKB));
          }
          message.attachments = std::move(attachments);
        }
        messages.push_back(std::move(message));
        if (counting) rewriter_->Listed(summary);
        MessageSummary kept = std::move(scanned.summary);
        kept.structure = {};
        listed_[kept.uid] = std::move(kept);
        return true;
      },
      problem, options_.tnefFiles.get());
  if (!scanned) lastProblem_ = problem;
  if (counting) rewriter_->Scanned();
  counted_ = counted_ || counting;
  return messages;
}

bool ImapFolderStore::Read(const stores::StoredMessage& message, stores::MessageSink& sink,
                           std::string& problem) const {
  const std::lock_guard lock(mutex_);
  if (!Connected(problem)) return false;
  std::string bytes;
  if (!session_->Download(message.uid, bytes, problem)) return false;
  if (!sink.Write(bytes)) {
    problem = "message UID " + std::to_string(message.uid) + " could not be taken in";
    return false;
  }
  // Kept for its Replace, which backs up exactly what the walk read.
  lastRead_ = {message.uid, std::move(bytes)};
  return true;
}

stores::FileSnapshot ImapFolderStore::Snapshot(const stores::StoredMessage& message) const {
  // A message on a server never changes: its UID under the folder's UIDVALIDITY names it.
  stores::FileSnapshot snapshot;
  snapshot.size = message.size;
  snapshot.device = state_.uidValidity;
  snapshot.inode = message.uid;
  return snapshot;
}

bool ImapFolderStore::Begun(const std::string& backupFolder, std::string& problem) {
  if (begun_) return true;
  if (!Connected(problem)) return false;
  if (!backupFolder.empty()) options_.backupRoot = backupFolder;
  place_ = std::make_unique<FolderPlace>(PlaceOfFolder(*address_, address_->folder, options_));
  rewriter_ = std::make_unique<FolderRewriter>(*session_, *place_, options_);
  if (!rewriter_->Begin()) {
    problem = rewriter_->Result().statusText;
    rewriter_.reset();
    return false;
  }
  state_ = rewriter_->State();
  begun_ = true;
  return true;
}

std::string ImapFolderStore::FinishEarlierRun(const std::string& backupFolder) {
  const std::lock_guard lock(mutex_);
  std::string problem;
  if (options_.dryRun) return "";
  const std::size_t before = told_.size();
  if (!Begun(backupFolder, problem)) return problem;
  std::string text;
  for (std::size_t i = before; i < told_.size(); ++i) text += (text.empty() ? "" : "\n") + told_[i];
  return text;
}

stores::MessageReplaced ImapFolderStore::Replace(const stores::StoredMessage& message,
                                                 const stores::NewMessage& newMessage,
                                                 const stores::FileSnapshot& original,
                                                 const std::string& backupFolder) {
  const std::lock_guard lock(mutex_);
  stores::MessageReplaced result;
  result.path = Path();
  if (options_.dryRun) {
    result.problem = "a dry run changes nothing";
    return result;
  }
  if (newMessage.Unchanged()) return result;
  if (original.device != state_.uidValidity || original.inode != message.uid) {
    result.problem = "the folder's UIDs changed since it was listed; the message is left";
    return result;
  }
  if (!Begun(backupFolder, result.problem)) return result;
  const auto summary = listed_.find(message.uid);
  if (summary == listed_.end()) {
    result.problem = "message UID " + std::to_string(message.uid) + " was not listed";
    return result;
  }
  std::string walked;
  if (newMessage.IsInMemory()) {
    walked.assign(newMessage.Bytes());
  } else if (!ReadWholeFile(newMessage.File(), walked)) {
    result.problem = "cannot read the new message " + newMessage.File();
    return result;
  }
  if (rewriter_->OverQuota()) {
    result.problem = "the mailbox is over its quota";
    return result;
  }
  const std::size_t before = told_.size();
  const std::string* read = lastRead_.first == message.uid ? &lastRead_.second : nullptr;
  const bool goesOn =
      rewriter_->Replace(summary->second, read, walked,
                         static_cast<std::int64_t>(std::time(nullptr)), result.replaced);
  lastRead_ = {};
  result.backupPath = place_->backupPath;
  if (!result.replaced) {
    result.problem = told_.size() > before ? told_.back() : rewriter_->Result().statusText;
    if (!goesOn && result.problem.empty()) result.problem = "the folder cannot go on";
  }
  return result;
}

void ImapFolderStore::EndReplacing() {
  const std::lock_guard lock(mutex_);
  if (!begun_ || ended_) return;
  ended_ = true;
  rewriter_->End();
}

FolderResult ImapFolderStore::Result() const {
  const std::lock_guard lock(mutex_);
  if (rewriter_ != nullptr) return rewriter_->Result();
  FolderResult result;
  result.label = address_ ? DisplayName(*address_) : Path();
  Hinder(result, lastProblem_.empty() ? run::Hindrance::NotReached : run::Hindrance::Failed);
  return result;
}

}  // namespace vantrel::imap
