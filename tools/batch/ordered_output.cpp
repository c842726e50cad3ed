/*
 * Lets messages be walked at the same time while their text reaches the target in message order.
 * Each message writes to its own slot, and Done releases the unbroken run of finished slots from
 * the front. A slot must not be written to after its Done.
 */
#include "ordered_output.h"

namespace vantrel::batch {

class OrderedOutput::HeldText final : public WalkOutput {
 public:
  void Out(std::string_view text) override { Hold(Channel::Out, text); }
  void Err(std::string_view text) override { Hold(Channel::Err, text); }
  void Progress(std::int64_t) override {}

  std::vector<std::pair<Channel, std::string>> pending;
  bool done = false;

 private:
  void Hold(Channel channel, std::string_view text) {
    // Text for the same channel is joined; a change of channel starts a new piece, so the order
    // between the two is kept.
    if (!pending.empty() && pending.back().first == channel) {
      pending.back().second.append(text);
    } else {
      pending.emplace_back(channel, std::string(text));
    }
  }
};

OrderedOutput::OrderedOutput(WalkOutput& target, std::size_t messages) : target_(target) {
  slots_.reserve(messages);
  for (std::size_t i = 0; i < messages; ++i) slots_.push_back(std::make_unique<HeldText>());
}

OrderedOutput::~OrderedOutput() = default;

WalkOutput& OrderedOutput::Slot(std::size_t index) {
  return *slots_[index];
}

void OrderedOutput::Done(std::size_t index, std::int64_t bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  slots_[index]->done = true;
  bytesDone_ += bytes;
  Flush();
  // Progress is not held back: bytes count at once, even while the text waits.
  target_.Progress(bytesDone_);
}

void OrderedOutput::Flush() {
  // If message 1 finishes before message 0, nothing goes out; when 0 is done, both follow in
  // order.
  for (; head_ < slots_.size() && slots_[head_]->done; ++head_) {
    for (const auto& [channel, text] : slots_[head_]->pending) {
      if (channel == Channel::Out) {
        target_.Out(text);
      } else {
        target_.Err(text);
      }
    }
    slots_[head_]->pending.clear();
    slots_[head_]->pending.shrink_to_fit();
  }
}

}  // namespace vantrel::batch
