// The few things that differ between platforms.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vantrel::platform {

// Offset of local standard time from UTC in seconds, east positive, daylight saving time
// not included, as the C library reports it after tzset.
long LocalStandardOffsetSeconds();
// 64-bit seek from the start of the file; false on failure.
bool SeekTo(std::FILE* file, std::int64_t offset);
// The path separators of file names on this platform.
bool IsPathSeparator(char c);
inline constexpr char kPreferredSeparator =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif

}  // namespace vantrel::platform
