// One folder of an IMAP server as a store: its listing is the scan (size, flags, internal
// date, UID, and the attachments the server's description of its structure shows, so that a
// run passes over a message without any unread); reading a message downloads it; Replace is
// the rewrite of one message (backed up, appended, verified, the original deleted and
// expunged, each step journalled beside the backup); FinishEarlierRun takes the folder's
// lock and finishes what a run cut short left.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "imap_run.h"
#include "store.h"
#include "throttle_backoff.h"

namespace vantrel::imap {

class FolderRewriter;
struct FolderPlace;

class ImapFolderStore final : public stores::Store {
 public:
  // The folder `address` names, with the state folder's backups and journals and the
  // login's secret from the environment or the terminal (credentials.h).
  explicit ImapFolderStore(const std::string& address);
  // With the run's settings: the backup and state folders, the login, the walk's options
  // (which a new message names), what is said to the user.
  ImapFolderStore(const std::string& address, ImapRunOptions options);
  ~ImapFolderStore() override;

  stores::StoreKind Kind() const override { return stores::StoreKind::ImapFolder; }
  stores::StoreCapabilities Capabilities() const override;
  std::vector<stores::StoredMessage> Messages() const override;
  bool Read(const stores::StoredMessage& message, stores::MessageSink& sink,
            std::string& problem) const override;
  stores::FileSnapshot Snapshot(const stores::StoredMessage& message) const override;
  std::string FinishEarlierRun(const std::string& backupFolder) override;
  stores::MessageReplaced Replace(const stores::StoredMessage& message,
                                  const stores::NewMessage& newMessage,
                                  const stores::FileSnapshot& original,
                                  const std::string& backupFolder) override;
  void EndReplacing() override;

  // What the run did to the folder, as the batch's end table shows it.
  FolderResult Result() const;

 private:
  // Logged in, once; false with the reason in `problem`.
  bool Connected(std::string& problem) const;
  // The rewrite begun (lock, earlier runs finished), once; false with the reason.
  bool Begun(const std::string& backupFolder, std::string& problem);

  ImapRunOptions options_;
  mutable Backoff backoff_;
  std::optional<ImapAddress> address_;
  std::string addressProblem_;
  mutable std::mutex mutex_;  // one command at a time on the one connection
  mutable std::unique_ptr<ImapSession> session_;
  mutable std::string lastProblem_;
  std::unique_ptr<FolderPlace> place_;  // what the rewriter holds on to
  std::unique_ptr<FolderRewriter> rewriter_;
  bool begun_ = false;
  bool ended_ = false;
  mutable bool counted_ = false;
  std::vector<std::string> told_;  // what the rewrite said, for the reason of a refusal
  // The scan's summaries by UID, for the rewrite of a message it listed.
  mutable std::map<std::uint32_t, MessageSummary> listed_;
  mutable FolderState state_;
  // The message the last Read gave, by its UID.
  mutable std::pair<std::uint32_t, std::string> lastRead_;
};

}  // namespace vantrel::imap
