// The few things that differ between platforms.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace vantrel::platform {

// Offset of local standard time from UTC in seconds, east positive, daylight saving time
// not included, as the C library reports it after tzset.
long LocalStandardOffsetSeconds();
// Now as the calendar and the clock show it here, daylight saving time included.
std::tm LocalClockNow();
// The same in seconds since 1970-01-01 00:00 of local time.
std::int64_t LocalSecondsNow();
// 64-bit seek from the start of the file; false on failure.
bool SeekTo(std::FILE* file, std::int64_t offset);
// Writes all `count` bytes to the stream; false with the system's error number in `error`.
bool WriteAll(std::FILE* file, const void* bytes, std::size_t count, int& error);
// Flushes the stream's buffer and has the system write the file's data to the disk, so that
// it survives a power cut; false with the system's error number in `error`. A file that
// cannot be flushed to a disk (a device, a pipe) counts as flushed.
bool SyncFileToDisk(std::FILE* file, int& error);
// Has the system write the folder holding `path` to the disk, so that a name created,
// renamed or removed in it survives a power cut. Always true on Windows, where the file's
// own flush covers its name.
bool SyncFolderOf(const std::string& path, int& error);
// A file as the system knows it, whatever its names: its device and inode (0 for none).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
// Opens a regular file for reading (a FIFO or a device is refused, never waited on). With
// `noFollow` a link at `path` is refused; an `expected` identity other than none must be
// the file's. nullptr with the reason in `error`.
std::FILE* OpenRegularForReading(const std::string& path, bool noFollow, FileIdentity expected,
                                 std::string& error);
// Creates a new file no more open to others than the file `like` (its permission bits and,
// run by the administrator, its owner); without `like` as the umask gives. `exclusive` (a
// scratch file in a folder others may write): anything at `path`, a link too, is an error;
// else what is there is emptied (a link there the folder's owner's own). nullptr with the
// reason in `error`.
std::FILE* CreateFileLike(const std::string& path, const std::string& like, bool exclusive,
                          std::string& error);
// The new file at `path` was made by another process (the administrator's, in a folder this
// process's user cannot write) and handed over open: CreateFileLike for that path takes it.
void AdoptNewFile(const std::string& path, int fd);
// Opens `path` for writing in binary mode: made anew or not at all when
// `exclusive` (a file or link of that name fails with EEXIST, and no link is followed),
// otherwise made or emptied. A file made gets at most `permissions` (and what the umask
// leaves); a plain file that was there loses the group's and others' read and write bits
// that `permissions` lack, where the system lets it. Null with the system's error number in
// `error` on failure. Where this process may not make it (EACCES) and a fallback is set,
// the fallback makes it (see SetCreateFallback).
std::FILE* OpenForWriting(const std::string& path, bool exclusive, unsigned permissions,
                          int& error);
// The fallback of OpenForWriting: in a process that has given up root, the administrator's
// process makes the file in a folder this one cannot write, with at most `permissions`; it
// returns a descriptor open for writing, or -1 with errno set.
void SetCreateFallback(std::function<int(const std::string& path, unsigned permissions)> fallback);
// The reason of a failed system call, as the system words it ("No space left on device").
std::string ErrnoText(int error);
// Gives the file `from` the name `to` unless something of that name is there (then false with
// EEXIST in `error`, and nothing changed).
bool MoveWithoutReplacing(const std::string& from, const std::string& to, int& error);
// Where a file dialog starts when nothing better is known: on Windows the system drive's
// root, spelt `driveRoot` as the caller has it; elsewhere the user's home folder with a
// closing separator, or the root when there is no home.
std::string DefaultDialogFolder(const char* driveRoot);
// The path separators of file names on this platform.
bool IsPathSeparator(char c);
inline constexpr char kPreferredSeparator =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif

// A helper program of this one: `name` beside this program (an installed set), else `built`,
// where the build made it.
std::string HelperProgramPath(const std::string& name, const std::string& built);

struct ProgramRun {
  bool started = false;
  int exitCode = -1;    // -1 when it did not end by itself
  std::string output;   // what it wrote, up to the limit asked for
  std::string problem;  // why it could not be started
};
// Runs `program` with `arguments` as a list, never through a shell, its standard input
// /dev/null, and takes what it writes on standard output (with `withErrors` standard error
// too, else that is this program's) up to `limit` bytes; it is read to its end, so that the
// program never waits on a full pipe. The buffer the bytes passed through is cleared, as
// they may be a secret.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      bool withErrors, std::size_t limit);

}  // namespace vantrel::platform
