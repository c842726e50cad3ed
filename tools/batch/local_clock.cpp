/*
 * Reads the time in two forms, minutes of standard time for comparing dates and seconds of the
 * clock as shown. One environment variable can fix both to the same minute.
 */
#include "local_clock.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>

#include "civil_date.h"
#include "message_filter.h"
#include "platform.h"

namespace vantrel::batch {

namespace {

std::optional<std::int64_t> TwoDigits(std::string_view text) {
  if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9')
    return std::nullopt;
  return (text[0] - '0') * 10 + (text[1] - '0');
}

}  // namespace

LocalMinute NowLocalMinute() {
  // A seam for the tests, which need a fixed today: "YYYY-MM-DD hh:mm".
  const char* fixed = std::getenv("VANTREL_BATCH_TEST_NOW");
  // Text of another length, or with a part that does not parse, falls through to the real clock.
  // "2024-03-01 09:30" gives that day's first minute plus 570.
  if (fixed != nullptr && std::string_view(fixed).size() == 16) {
    const std::string_view text(fixed);
    const auto day = ParseDay(text.substr(0, 10));
    const auto hour = TwoDigits(text.substr(11, 2));
    const auto minute = TwoDigits(text.substr(14, 2));
    if (day && hour && minute) return *day + *hour * 60 + *minute;
  }
  const auto seconds =
      static_cast<std::int64_t>(std::time(nullptr)) + platform::LocalStandardOffsetSeconds();
  // Rounding down, not toward zero, keeps moments before 1970 in the right minute.
  return FloorDiv(seconds, 60);
}

std::int64_t LocalSecondsNow() {
  if (std::getenv("VANTREL_BATCH_TEST_NOW") != nullptr) return NowLocalMinute() * 60;
  return platform::LocalSecondsNow();
}

}  // namespace vantrel::batch
