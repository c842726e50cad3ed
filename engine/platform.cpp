#include "platform.h"

#include <ctime>

namespace vantrel::platform {

long LocalStandardOffsetSeconds() {
#ifdef _WIN32
  _tzset();
  long west = 0;
  _get_timezone(&west);
  return -west;
#else
  tzset();
  return -timezone;  // POSIX: seconds west of UTC
#endif
}

bool SeekTo(std::FILE* file, std::int64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, offset, SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool IsPathSeparator(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

}  // namespace vantrel::platform
