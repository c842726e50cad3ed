// Work spread over threads: the indexes of a list handed out one at a time, so that a long
// item never holds up the items behind it, and the threads joined before the caller goes on.
// Header-only, so that any library (the IMAP one too) can use it without linking this one.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

namespace vantrel::run {

// Hands out 0 .. count-1, each once, to whichever thread asks first.
class WorkQueue {
 public:
  explicit WorkQueue(std::size_t count) : count_(count) {}
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  std::optional<std::size_t> Next() {
    const std::size_t i = next_.fetch_add(1);
    if (i >= count_) return std::nullopt;
    return i;
  }

 private:
  std::atomic<std::size_t> next_{0};
  const std::size_t count_;
};

// Runs worker(t) for t = 0 .. threads-1, worker(0) on the calling thread, and returns once
// all have returned. At least one worker runs.
template <class Worker>
void OnThreads(std::size_t threads, Worker&& worker) {
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back([&worker, t] { worker(t); });
  worker(std::size_t{0});
  for (std::thread& thread : pool) thread.join();
}

// work(i) for every i in 0 .. count-1, on up to `threads` threads (never more than there are
// items, always at least the calling one).
template <class Work>
void ForEachSideBySide(std::size_t count, std::size_t threads, Work&& work) {
  WorkQueue queue(count);
  OnThreads(std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(count, 1)), [&](std::size_t) {
    while (const std::optional<std::size_t> i = queue.Next()) work(*i);
  });
}

}  // namespace vantrel::run
