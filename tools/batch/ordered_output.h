// The output of a folder's messages walked side by side, in the order of the messages: each
// message's text is held until the messages before it are done.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch_console.h"

namespace vantrel::batch {

class OrderedOutput {
 public:
  OrderedOutput(WalkOutput& target, std::size_t messages);
  ~OrderedOutput();

  // What message `index` prints goes through this.
  WalkOutput& Slot(std::size_t index);
  // The message is done: its bytes count as read, and its text may go out.
  void Done(std::size_t index, std::int64_t bytes);

 private:
  class HeldText;
  void Flush();

  WalkOutput& target_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<HeldText>> slots_;
  std::size_t head_ = 0;
  std::int64_t bytesDone_ = 0;
};

}  // namespace vantrel::batch
