// Progress on standard error while the batch runs: bytes read of the mail files' size,
// percent, speed, and what the caller adds (files done, the files being read). Only when
// standard error is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "progress_line.h"

namespace vantrel::batch {

class ProgressMeter {
 public:
  explicit ProgressMeter(bool enabled);
  // Shows the position, at most a few times a second.
  void Update(std::int64_t bytesRead, std::int64_t totalBytes, const std::string& before = {},
              const std::string& after = {});
  // Shows a line of the caller's own, as often as Update would.
  void ShowLine(std::string line);
  // Whether Update would show anything now (to skip building its texts).
  bool Due() const;
  // Clears the progress line before the summary or a message.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool shown_ = false;
  std::size_t shownWidth_ = 0;
  Clock::time_point start_;
  Clock::time_point lastShown_;
};

}  // namespace vantrel::batch
