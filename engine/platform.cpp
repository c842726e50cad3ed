#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "civil_date.h"

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

std::tm LocalClockNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}

std::int64_t LocalSecondsNow() {
  const std::tm local = LocalClockNow();
  const std::int64_t days = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return days * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

bool SeekTo(std::FILE* file, std::int64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, offset, SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool WriteAll(std::FILE* file, const void* bytes, std::size_t count, int& error) {
  errno = 0;
  if (count == 0 || std::fwrite(bytes, 1, count, file) == count) return true;
  error = errno;
  return false;
}

bool SyncFileToDisk(std::FILE* file, int& error) {
  if (std::fflush(file) != 0) {
    error = errno;
    return false;
  }
#ifdef _WIN32
  const bool synced = _commit(_fileno(file)) == 0;  // FlushFileBuffers
#else
  bool synced = fsync(fileno(file)) == 0;
  // A device or a pipe cannot be flushed, and holds nothing that a power cut could cost.
  if (!synced && (errno == EINVAL || errno == ENOTSUP)) synced = true;
#endif
  if (!synced) error = errno;
  return synced;
}

bool MoveWithoutReplacing(const std::string& from, const std::string& to, int& error) {
#ifdef _WIN32
  // MoveFile itself refuses an existing target.
  errno = 0;
  std::error_code ec;
  if (std::filesystem::exists(to, ec)) {
    error = EEXIST;
    return false;
  }
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  error = errno;
  return false;
#else
  // A second name first: link refuses one that is taken, so nothing is ever replaced.
  if (link(from.c_str(), to.c_str()) != 0) {
    error = errno;
    return false;
  }
  if (unlink(from.c_str()) != 0) {
    error = errno;
    unlink(to.c_str());
    return false;
  }
  return true;
#endif
}

std::FILE* OpenForWriting(const std::string& path, bool exclusive, unsigned permissions,
                          int& error) {
#ifdef _WIN32
  // Files there take their access from the folder they are made in.
  (void)permissions;
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), exclusive ? "wbx" : "wb");
  if (file == nullptr) error = errno;
#else
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  const mode_t allowed = static_cast<mode_t>(permissions) & 0666;
  const int fd = open(path.c_str(), flags, allowed);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  const mode_t notForOthers = 0066 & ~allowed;
  struct stat st {};
  if (!exclusive && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      (st.st_mode & notForOthers) != 0) {
    // Not owning the file leaves it as it was: it was the user's choice to write there.
    (void)fchmod(fd, st.st_mode & 07777 & ~notForOthers);
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    error = errno;
    close(fd);
    return nullptr;
  }
#endif
  return file;
}

bool SyncFolderOf(const std::string& path, int& error) {
#ifdef _WIN32
  (void)path;
  (void)error;
  return true;
#else
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  bool synced = fsync(fd) == 0;
  // Some file systems cannot flush a folder on its own; their names are then as durable as
  // the system makes them, and refusing would leave them unusable.
  if (!synced && (errno == EINVAL || errno == ENOTSUP)) synced = true;
  if (!synced) error = errno;
  close(fd);
  return synced;
#endif
}

std::string DefaultDialogFolder(const char* driveRoot) {
#ifdef _WIN32
  return driveRoot;
#else
  (void)driveRoot;
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) + "/" : std::string("/");
#endif
}

bool IsPathSeparator(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

std::string ErrnoText(int error) {
  return error ? std::generic_category().message(error) : "unknown error";
}

}  // namespace vantrel::platform
