// The clock of the batch tool: now in local time, for the date filters, the backup folder's
// name and the date of Thunderbird's parts.
#pragma once

#include <cstdint>
#include <ctime>

namespace vantrel::batch {

// A moment of local standard time, in minutes since 1970-01-01 00:00 of that time.
using LocalMinute = std::int64_t;

// Now as the calendar and the clock show it here (daylight saving time included).
std::tm LocalClockNow();
// Now, in local standard time as the engine shows dates.
LocalMinute NowLocalMinute();
// Now, in local time with daylight saving time as the clock shows it, in seconds since
// 1970-01-01 00:00 of that time: the date of Thunderbird's parts.
std::int64_t LocalSecondsNow();

}  // namespace vantrel::batch
