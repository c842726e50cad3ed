/*
 * Rewrites one line on standard error in place while a run goes on. Update builds its text with
 * ProgressLine and hands it to ShowLine, which Due limits to one line per 250 ms, and Finish
 * blanks the line before other output.
 */
#include "progress_meter.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define VANTREL_ISATTY _isatty
#define VANTREL_FILENO _fileno
#else
#include <unistd.h>
#define VANTREL_ISATTY isatty
#define VANTREL_FILENO fileno
#endif

namespace vantrel::batch {

// The first line waits 250 ms as well, since lastShown_ begins at the start time.
ProgressMeter::ProgressMeter(bool enabled)
    : enabled_(enabled && VANTREL_ISATTY(VANTREL_FILENO(stderr))),
      start_(Clock::now()),
      lastShown_(start_) {}

void ProgressMeter::Update(std::int64_t bytesRead, std::int64_t totalBytes,
                           const std::string& before, const std::string& after) {
  if (!Due()) return;
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  ShowLine(ProgressLine(bytesRead, totalBytes, seconds, before, after));
}

void ProgressMeter::ShowLine(std::string line) {
  if (!Due()) return;
  lastShown_ = Clock::now();
  // A terminal line that wraps cannot be overwritten with a carriage return.
  static constexpr std::size_t kMaxWidth = 79;
  if (line.size() > kMaxWidth) line = line.substr(0, kMaxWidth - 3) + "...";
  const std::size_t width = line.size();
  // Blanks cover the tail of a longer line before it: 50 characters after 60 get 10 blanks, while
  // shownWidth_ becomes 50.
  if (width < shownWidth_) line.append(shownWidth_ - width, ' ');
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
  shownWidth_ = width;
  shown_ = true;
}

bool ProgressMeter::Due() const {
  return enabled_ && Clock::now() - lastShown_ >= std::chrono::milliseconds(250);
}

void ProgressMeter::Finish() {
  if (!shown_) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(shownWidth_), "");
  shownWidth_ = 0;
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace vantrel::batch
