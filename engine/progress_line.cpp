/*
 * Builds the text of a progress line from byte counts and elapsed time; HumanBytes words the
 * amounts and the speed alike.
 */
#include "progress_line.h"

#include <cstdio>

namespace vantrel {

std::string HumanBytes(double bytes) {
  static constexpr const char* kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  // Stops at the last of the five units, so 2048 TiB stays "2048.0 TiB".
  while (bytes >= 1024.0 && unit < 4) {
    bytes /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

std::string ProgressLine(std::int64_t bytesRead, std::int64_t totalBytes, double seconds,
                         const std::string& before, const std::string& after,
                         std::int64_t bytesAtStart) {
  // A total of 0 shows as 100%, which also avoids dividing by it.
  const double percent =
      totalBytes > 0 ? 100.0 * static_cast<double>(bytesRead) / static_cast<double>(totalBytes)
                     : 100.0;
  // With 3 MiB read, 1 MiB of it before the start, 4 seconds give 512.0 KiB/s. No elapsed time
  // gives 0.
  const double speed = seconds > 0 ? static_cast<double>(bytesRead - bytesAtStart) / seconds : 0.0;
  std::string line = before + HumanBytes(static_cast<double>(bytesRead)) + " of " +
                     HumanBytes(static_cast<double>(totalBytes));
  char figures[64];
  std::snprintf(figures, sizeof figures, "  %3.0f%%  %s/s", percent, HumanBytes(speed).c_str());
  line += figures;
  if (!after.empty()) line += "  " + after;
  return line;
}

}  // namespace vantrel
