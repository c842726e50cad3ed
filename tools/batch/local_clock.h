// The clock of the batch tool: now in local time, for the date filters and the date of
// Thunderbird's parts, with a seam that fixes it for the tests.
#pragma once

#include <cstdint>

namespace vantrel::batch {

// A moment of local standard time, in minutes since 1970-01-01 00:00 of that time.
using LocalMinute = std::int64_t;

// Now, in local standard time as the engine shows dates.
LocalMinute NowLocalMinute();
// Now, in local time with daylight saving time as the clock shows it, in seconds since
// 1970-01-01 00:00 of that time: the date of Thunderbird's parts.
std::int64_t LocalSecondsNow();

}  // namespace vantrel::batch
