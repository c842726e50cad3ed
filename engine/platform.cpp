/*
 * Wraps the file, clock and process calls that differ between Windows and POSIX. The file calls
 * report a failure through their result, with the error number or its text in `error`. Two hooks
 * let another process make files: OpenForWriting asks the function set by SetCreateFallback when
 * access is denied, and CreateFileLike takes the descriptor that AdoptNewFile left for its path.
 * To make a new file last through a power cut, a caller needs SyncFileToDisk for its data and
 * SyncFolderOf for its name.
 */
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "civil_date.h"

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; RunProgram passes the variable on as the child's
// environment.
extern char** environ;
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
  // Valid only after tzset. One hour east of UTC it holds -3600, so the sign is turned to give
  // 3600.
  return -timezone;  // POSIX: seconds west of UTC
#endif
}

std::tm LocalClockNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  // Fills the caller's own struct, where localtime would use one shared by all threads.
  localtime_r(&now, &local);
#endif
  return local;
}

std::int64_t LocalSecondsNow() {
  const std::tm local = LocalClockNow();
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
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
  // fwrite need not set errno, so it is cleared first; an old number would otherwise be reported
  // as the reason. A 0 left here reads as "unknown error" in ErrnoText.
  errno = 0;
  if (count == 0 || std::fwrite(bytes, 1, count, file) == count) return true;
  error = errno;
  return false;
}

bool SyncFileToDisk(std::FILE* file, int& error) {
  // The stream's buffer goes to the system first, since the sync below covers only what the system
  // already has.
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
  // Asked first so that a taken name is reported as EEXIST. If the question itself fails, exists
  // gives false and the rename decides.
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
    // Saved before the new name is taken back, as that unlink may change errno. Afterwards the
    // file has just its former name again.
    error = errno;
    unlink(to.c_str());
    return false;
  }
  return true;
#endif
}

namespace {

// Not guarded by a lock, unlike the adopted file below, so it must be set before other threads
// open files.
std::function<int(const std::string&, unsigned)> createFallback;

}  // namespace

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
  // Keeps only read and write bits; execute and set-id bits in `permissions` are dropped.
  const mode_t allowed = static_cast<mode_t>(permissions) & 0666;
  int fd = open(path.c_str(), flags, allowed);
  // A fallback that returns -1 must leave errno set, because it is read as the reason just below.
  if (fd < 0 && errno == EACCES && createFallback) fd = createFallback(path, allowed);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  // The group's and others' bits that the file must not have. With permissions 0640 this is 0026,
  // and a file found with 0664 becomes 0640. Only the path that may open an existing file needs
  // the correction.
  const mode_t notForOthers = 0066 & ~allowed;
  struct stat st {};
  if (!exclusive && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      (st.st_mode & notForOthers) != 0) {
    // Not owning the file leaves it as it was: it was the user's choice to write there.
    (void)fchmod(fd, st.st_mode & 07777 & ~notForOthers);
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    // A failed fdopen leaves the descriptor with this function, so it is closed here, after errno
    // is saved from the close.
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
  // A bare file name has no parent path; its folder is the current one.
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

#ifndef _WIN32
namespace {

// Takes over `fd`: closing the stream closes it, and on failure it is closed here, so callers must
// not close it again.
std::FILE* StreamOf(int fd, const char* mode, std::string& error) {
  std::FILE* file = fdopen(fd, mode);
  if (file == nullptr) {
    error = ErrnoText(errno);
    close(fd);
  }
  return file;
}

}  // namespace
#endif

std::FILE* OpenRegularForReading(const std::string& path, bool noFollow, FileIdentity expected,
                                 std::string& error) {
#ifdef _WIN32
  (void)noFollow;
  (void)expected;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) error = ErrnoText(errno);
  return file;
#else
  // Without O_NONBLOCK a FIFO put in a file's place would hold the run until someone writes.
  const int fd = open(path.c_str(),
                      O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (noFollow ? O_NOFOLLOW : 0));
  if (fd < 0) {
    // Without `noFollow`, ELOOP means a chain of links that is too long, so the system's own words
    // are used.
    error = errno == ELOOP && noFollow ? "It is a symbolic link, which is not followed."
                                       : ErrnoText(errno);
    return nullptr;
  }
  struct stat status {};
  // Asked of the open descriptor, not of the path, so the checks hold for the very file that will
  // be read, even if the name is given to another one meanwhile.
  const bool statted = fstat(fd, &status) == 0;
  const FileIdentity found{static_cast<std::uint64_t>(status.st_dev),
                           static_cast<std::uint64_t>(status.st_ino)};
  // An `expected` of zeros stands for no expectation and skips the comparison.
  if (!statted || !S_ISREG(status.st_mode) || (expected != FileIdentity{} && found != expected)) {
    error = !statted                   ? ErrnoText(errno)
            : !S_ISREG(status.st_mode) ? "It is not a regular file."
                                       : "Another file took its name after it was listed.";
    close(fd);
    return nullptr;
  }
  // Only the open needed O_NONBLOCK; it is taken off so that the stream reads in the ordinary way.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return StreamOf(fd, "rb", error);
#endif
}

namespace {

// Guards the single slot below, a path and its descriptor, with -1 for an empty slot.
std::mutex adoptedMutex;
std::string adoptedPath;
int adoptedFd = -1;

}  // namespace

void SetCreateFallback(std::function<int(const std::string& path, unsigned permissions)> fallback) {
  createFallback = std::move(fallback);
}

void AdoptNewFile(const std::string& path, int fd) {
  const std::lock_guard<std::mutex> lock(adoptedMutex);
  adoptedPath = path;
  adoptedFd = fd;
}

std::FILE* CreateFileLike(const std::string& path, const std::string& like, bool exclusive,
                          std::string& error) {
  {
    const std::lock_guard<std::mutex> lock(adoptedMutex);
    // The paths are compared as text, so both calls must spell the path alike. `like` and
    // `exclusive` play no part for an adopted file.
    if (adoptedFd >= 0 && path == adoptedPath) {
      const int fd = adoptedFd;
      // Emptied before the stream is made, so that the descriptor is handed out once, even when
      // that fails.
      adoptedFd = -1;
#ifdef _WIN32
      std::FILE* file = _fdopen(fd, "wb");
      if (file == nullptr) error = ErrnoText(errno);
      return file;
#else
      return StreamOf(fd, "wb", error);
#endif
    }
  }
#ifdef _WIN32
  (void)like;
  std::FILE* file = std::fopen(path.c_str(), exclusive ? "wbx" : "wb");
  if (file == nullptr) error = ErrnoText(errno);
  return file;
#else
  struct stat original {};
  // A `like` that is empty or cannot be examined counts as none, and 0666 then leaves the bits to
  // the umask.
  const bool hasOriginal = !like.empty() && stat(like.c_str(), &original) == 0;
  const mode_t mode = hasOriginal ? (original.st_mode & 07777) : 0666;
  // Created no more open than the original from its first byte; the umask may take more.
  const int fd =
      open(path.c_str(),
           O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (exclusive ? O_EXCL | O_NOFOLLOW : O_TRUNC),
           mode & 0777);
  if (fd < 0) {
    error = ErrnoText(errno);
    return nullptr;
  }
  struct stat made {};
  if (fstat(fd, &made) != 0 || (exclusive && !S_ISREG(made.st_mode))) {
    error = "It is not a regular file.";
    close(fd);
    return nullptr;
  }
  if (hasOriginal && S_ISREG(made.st_mode)) {
    // Run by the administrator over a user's mail, the new file stays the user's; the
    // owner first, since a change of owner may clear the set-group bit.
    const bool otherOwner = made.st_uid != original.st_uid || made.st_gid != original.st_gid;
    if (geteuid() == 0 && otherOwner && fchown(fd, original.st_uid, original.st_gid) != 0) {
      // Kept root's: no more open than the original all the same.
    }
    // Gives back what the umask took and the special bits that open was not given: an original of
    // 0664 under umask 022 is created as 0644 and ends as 0664.
    fchmod(fd, mode);
  }
  return StreamOf(fd, "wb", error);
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
  // Number 0 would otherwise be worded as a success.
  return error ? std::generic_category().message(error) : "unknown error";
}

std::string HelperProgramPath(const std::string& name, const std::string& built) {
#ifndef _WIN32
  std::error_code ec;
  // Where /proc is not there, `ec` is set and the built path is returned.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path beside = self.parent_path() / name;
    if (access(beside.c_str(), X_OK) == 0) return beside.string();
  }
#else
  (void)name;
#endif
  return built;
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      bool withErrors, std::size_t limit) {
  ProgramRun run;
#ifndef _WIN32
  int pipeEnds[2];
  // O_CLOEXEC keeps both ends out of the child; the copies made by dup2 do not carry the flag and
  // stay open there.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    run.problem = "no pipe could be made: " + ErrnoText(errno);
    return run;
  }
  // Owns the characters that argv points to, so it must stay unchanged until the spawn is done.
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  if (withErrors) posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  pid_t pid = -1;
  // Returns the error number itself and does not report through errno. The program is taken as a
  // path, with no search through PATH.
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the writing end open, read would never see the end of the output.
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    run.problem = program + " could not be started: " + ErrnoText(spawned);
    return run;
  }
  run.started = true;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Bytes past the limit are still read but dropped: with a limit of 10000, a first read of 8192
    // is kept whole and a second adds at most 1808.
    if (run.output.size() < limit)
      run.output.append(buffer, std::min(static_cast<std::size_t>(n), limit - run.output.size()));
  }
  // Writes through a volatile pointer may not be optimised away, as a plain clearing of a buffer
  // no longer used could be.
  volatile char* wipe = buffer;
  for (std::size_t i = 0; i < sizeof buffer; ++i) wipe[i] = 0;
  close(pipeEnds[0]);
  int status = 0;
  // Tried again when a signal interrupts the wait, so that the child is reaped and its status
  // read.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit status, and exitCode stays -1.
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
#else
  (void)arguments;
  (void)withErrors;
  (void)limit;
  run.problem = program + " cannot be started by this build";
#endif
  return run;
}

}  // namespace vantrel::platform
