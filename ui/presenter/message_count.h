// How many messages a mail file holds, counted before its run so that the window can say
// "message 12 of 4,310" throughout: its message separators, read as the walk reads them.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

namespace vantrel {

// 0 when the file cannot be read; -1 when `stop` turned true meanwhile.
std::int64_t CountMessagesInMailFile(const std::string& path,
                                     const std::atomic<bool>* stop = nullptr);

// The count made beside the run, on a thread of its own, so that the run does not wait for
// a read of the whole file before its first stop.
class MessageCounter {
 public:
  MessageCounter() = default;
  ~MessageCounter() { Stop(); }
  MessageCounter(const MessageCounter&) = delete;
  MessageCounter& operator=(const MessageCounter&) = delete;

  void Start(const std::string& path);
  void Stop();
  // No value while the count goes on.
  std::optional<std::int64_t> Count() const;

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> count_{-1};
};

// "4,310": the digits in groups of three.
std::string GroupedNumber(std::int64_t n);

}  // namespace vantrel
