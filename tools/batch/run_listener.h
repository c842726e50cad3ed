// What one mail file's run tells the batch tool: the message and the attachment at each stop
// for the rows and the decisions, the moments to show progress at, and the notices, which
// the batch prints in its own messages.
#pragma once

#include <functional>
#include <string>

#include "outcome.h"
#include "walk_events.h"

namespace vantrel::batch {

class RunListener final : public WalkListener {
 public:
  using ProgressCallback = std::function<void(std::int64_t readPosition)>;
  using NoticeCallback = std::function<void(const std::string& line)>;

  RunListener(ProgressCallback onProgress, NoticeCallback onNotice)
      : onProgress_(std::move(onProgress)), onNotice_(std::move(onNotice)) {}

  // The top-level message being walked, and the attachment the run waits at.
  const MessageFound& Message() const { return message_; }
  const AttachmentFound& Attachment() const { return attachment_; }

  // The attachments offered so far and what became of them (the batch counts those not
  // detached itself).
  const run::Tally& Decisions() const { return counts_; }
  // Called as each message begins, once its header block is read.
  void OnMessageBegins(std::function<void(const MessageFound&)> onMessage) {
    onMessage_ = std::move(onMessage);
  }

  void MessageBegins(const MessageFound& message) override;
  void AttachmentOffered(const AttachmentFound& attachment) override;
  void AttachmentDecided(const AttachmentDecision& decision) override;
  void BusyStep(std::int64_t readPosition) override;
  void Progress(std::int64_t readPosition) override;
  void Noticed(const Notice& notice) override;

 private:
  ProgressCallback onProgress_;
  NoticeCallback onNotice_;
  std::function<void(const MessageFound&)> onMessage_;
  MessageFound message_;
  AttachmentFound attachment_;
  run::Tally counts_;
};

}  // namespace vantrel::batch
