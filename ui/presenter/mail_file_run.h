// The window's run over an mbox file: the engine walks the file whole, stopping at its
// attachments, and writes the new file beside it; the file's messages are counted beside the
// run, so that the window can say "message 12 of 4,310" throughout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "message_count.h"
#include "processing_state.h"
#include "walk_events.h"
#include "window_run.h"

namespace vantrel {

class MailFileRun final : public WindowRun {
 public:
  explicit MailFileRun(WalkListener& shown) : state_(shown) {}

  // Runs the file up to its first stop; `counted`: its messages are counted meanwhile (a
  // file the user chose).
  void Start(const std::optional<std::string>& path, bool counted);
  // Opened instead of the file: an earlier run's new file, whose own new file goes `aside`.
  void OpenEarlierResult(const std::string& aside) { state_.Options.NewFilePathWanted = aside; }
  // The earlier run's new file was moved aside, to `aside`, to start anew.
  void EarlierResultMovedTo(std::string aside) { earlierMovedTo_ = std::move(aside); }

  ProcessingState& State() override { return state_; }
  const std::string& Path() const override { return state_.MailFilePath; }
  run::MessageOrigin Origin() override {
    return run::LocalOrigin("mbox", state_.MailFilePath, state_.MailFilePath, "");
  }
  const char* StoreWord() const override { return "mail file"; }
  const char* ResultWord() const override { return "file"; }
  std::optional<std::int64_t> MessagesInStore() const override { return counter_.Count(); }
  bool StopAtOnce() override { return false; }
  void FinishAtClose() override;
  std::string CancelQuestion() const override;
  bool TellsEndWhenCancelled() const override { return false; }
  std::string ResultText() const override;

 private:
  ProcessingState state_;
  MessageCounter counter_;
  std::int64_t bytesBefore_ = 0;
  std::string earlierMovedTo_;
};

}  // namespace vantrel
