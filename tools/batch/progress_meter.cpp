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

std::string HumanBytes(double bytes) {
  static constexpr const char* kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024.0 && unit < 4) {
    bytes /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

ProgressMeter::ProgressMeter(bool enabled)
    : enabled_(enabled && VANTREL_ISATTY(VANTREL_FILENO(stderr))),
      start_(Clock::now()),
      lastShown_(start_) {}

void ProgressMeter::Update(std::int64_t bytesRead, std::int64_t totalBytes) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (now - lastShown_ < std::chrono::milliseconds(250)) return;
  lastShown_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double percent =
      totalBytes > 0 ? 100.0 * static_cast<double>(bytesRead) / static_cast<double>(totalBytes)
                     : 100.0;
  const double speed = seconds > 0 ? static_cast<double>(bytesRead) / seconds : 0.0;
  std::fprintf(
      stderr, "\r%s of %s  %3.0f%%  %s/s   ", HumanBytes(static_cast<double>(bytesRead)).c_str(),
      HumanBytes(static_cast<double>(totalBytes)).c_str(), percent, HumanBytes(speed).c_str());
  std::fflush(stderr);
  shown_ = true;
}

void ProgressMeter::Finish() {
  if (!shown_) return;
  std::fprintf(stderr, "\r%60s\r", "");
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace vantrel::batch
