// The window's run over a Maildir or an MH folder: each message walked in turn from its own
// file, stopping at its attachments as a mail file's run does, and put into a new folder of
// the same kind beside the given one (NAME.new) under its own name and flags: a changed
// message written anew, an unchanged or trashed one as a second name of the original, one
// whose walk failed as it was. The given folder is only read; nothing is ever added to a
// folder that was there before the run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "durable_files.h"
#include "folder_walk.h"
#include "mail_store.h"
#include "outcome.h"
#include "processing_state.h"
#include "walk_events.h"
#include "window_run.h"

namespace vantrel {

class FolderRun final : public WalkListener, public WindowRun {
 public:
  // `shown` hears of the walk as of a mail file's, the messages numbered through the folder,
  // and of the run's one end; `options` are the front end's for every message.
  FolderRun(std::unique_ptr<stores::FolderStore> store, WalkListener& shown, RunOptions options);
  // A run left at a stop (the window closed) still leaves a copy with every message in it.
  ~FolderRun() override;
  FolderRun(const FolderRun&) = delete;
  FolderRun& operator=(const FolderRun&) = delete;

  // Makes the copy and walks up to the first stop or the end. False, with the message to show
  // in `problem`, when the copy cannot be made; nothing was written then.
  bool Start(std::string& problem);
  // Once the decision has walked the message on display to its end, goes on with the next
  // ones up to the next stop or the end.
  DecisionResult Decide(const std::function<DecisionResult(ProcessingState&)>& decide) override;
  // Ends the run at a stop: the message on display and those not walked yet go into the copy
  // as they are, so that it holds every message.
  void Cancel();
  // Ends the run at a stop keeping what was done: the message on display is walked to its end
  // keeping its other attachments, and those not walked yet go into the copy as they are.
  void Stop();
  // For the message on display and those after it.
  void SetShowsPreviews(bool on) override;
  std::size_t MessageCount() const { return walk_.Messages().size(); }

  // The run of the message on display; after the end one that is ended.
  ProcessingState& State() override { return current_ ? *current_ : finished_; }
  const std::string& Path() const override { return store_->Path(); }
  run::MessageOrigin Origin() override;
  const char* StoreWord() const override { return "mail folder"; }
  const char* ResultWord() const override { return "folder"; }
  std::optional<std::int64_t> MessagesInStore() const override {
    return static_cast<std::int64_t>(MessageCount());
  }
  std::int64_t StorePosition(std::int64_t readPosition) const override {
    return next_ < MessageCount() ? walk_.BytesBefore(next_) + readPosition : walk_.Bytes();
  }
  std::int64_t StoreBytes() override { return walk_.Bytes(); }
  // The message on display walked to its end keeping its other attachments, the rest linked.
  bool StopAtOnce() override {
    Stop();
    return true;
  }
  // Nothing to walk: the copy is filled as the run ends.
  void FinishAtClose() override {}
  const std::string& CopyPath() const { return walk_.CopyPath(); }
  std::string ResultText() const override;
  bool TellsEndWhenCancelled() const override { return true; }
  // For a Maildir that a sync tool keeps in step with an IMAP server: what putting the copy
  // in place will make its next sync do, told before the run; nothing for any other folder.
  std::optional<std::string> SyncNoticeText() const;
  std::string CancelQuestion() const override;

  void FilesOpened() override {}
  void MessageBegins(const MessageFound& message) override;
  void PartBegins(bool inForwardedMail) override { shown_.PartBegins(inForwardedMail); }
  void PartHeaderRead(const std::optional<std::string>& name) override {
    shown_.PartHeaderRead(name);
  }
  void AttachmentOffered(const AttachmentFound& attachment) override;
  void AttachmentDecided(const AttachmentDecision& decision) override;
  void PictureDecoded(PictureKind kind, const std::vector<std::uint8_t>& data) override {
    shown_.PictureDecoded(kind, data);
  }
  void BusyBegins(BusyWith work) override { shown_.BusyBegins(work); }
  void BusyStep(std::int64_t readPosition) override { shown_.BusyStep(readPosition); }
  void BusyEnds() override { shown_.BusyEnds(); }
  void Progress(std::int64_t readPosition) override { shown_.Progress(readPosition); }
  void Noticed(const Notice& notice) override;
  void RunEnded(const RunEnd& end) override { messageEnd_ = end.outcome; }

 private:
  // Once the message on display has been walked to its end, goes on with the next ones up
  // to the next stop or the end.
  void WalkOn();
  void StartMessage(std::size_t index);
  void FinishMessage(const stores::StoredMessage& message);
  void PutAsItWas(const stores::StoredMessage& message);
  void TellFailure(const stores::StoredMessage& message, const std::string& reason);
  void PutTheRestAsTheyAre();
  void End(RunOutcome outcome);

  std::unique_ptr<stores::FolderStore> store_;
  run::FolderWalk walk_;
  WalkListener& shown_;
  RunOptions options_;
  std::vector<std::string> subfolders_;
  std::string passedOver_;           // what in the folder is not walked as part of the store
  std::size_t next_ = 0;             // the message being walked, or the next one to walk
  std::int64_t numberedBefore_ = 0;  // of the message being walked
  std::unique_ptr<ProcessingState> current_;
  ProcessingState finished_{*this};
  bool started_ = false;
  bool ended_ = false;

  // Of the message being walked.
  stores::FileSnapshot original_;
  std::optional<RunOutcome> messageEnd_;
  std::int64_t removed_ = 0;
  std::optional<Notice> heldNotice_;

  // Of the whole run.
  run::MessageCounts counts_;
  std::vector<std::string> warnings_;
};

}  // namespace vantrel
