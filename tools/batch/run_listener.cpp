/*
 * Turns the events of a walk into what the batch tool reads: the current message and attachment
 * are kept as copies, decisions are added to a tally, and progress and notices go straight on to
 * the callbacks.
 */
#include "run_listener.h"

namespace vantrel::batch {

namespace {

// Notice texts carry line breaks for a message box's layout; one line reads better here.
std::string OneLine(const std::string& text) {
  std::string out;
  bool pendingBlank = false;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      // A run of breaks becomes one blank, and breaks at either end leave none: "a\r\n\nb" gives
      // "a b".
      pendingBlank = !out.empty();
      continue;
    }
    if (pendingBlank && c != ' ') out += ' ';
    pendingBlank = false;
    out += c;
  }
  return out;
}

}  // namespace

void RunListener::MessageBegins(const MessageFound& message) {
  // A message nested in another leaves message_ at the outer one; the callback hears of both.
  if (message.topLevel) message_ = message;
  if (onMessage_) onMessage_(message);
}

void RunListener::AttachmentOffered(const AttachmentFound& attachment) {
  attachment_ = attachment;
  ++counts_.attachments;
}

void RunListener::AttachmentDecided(const AttachmentDecision& decision) {
  switch (decision.choice) {
    case DecisionChoice::Keep:
      ++counts_.kept;
      break;
    case DecisionChoice::Delete:
      ++counts_.deleted;
      break;
    case DecisionChoice::Detach:
      ++counts_.detached;
      break;
  }
}

void RunListener::BusyStep(std::int64_t readPosition) {
  onProgress_(readPosition);
}

void RunListener::Progress(std::int64_t readPosition) {
  onProgress_(readPosition);
}

void RunListener::Noticed(const Notice& notice) {
  onNotice_(notice.caption + ": " + OneLine(notice.text));
}

}  // namespace vantrel::batch
