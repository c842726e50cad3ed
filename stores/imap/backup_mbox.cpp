/*
 * Adds messages to a local mbox file and takes such a file apart again into the same bytes. On the
 * way out, AppendToBackup makes the folders, then writes a dated separator, the message with its
 * quoting and an empty line as one piece, and flushes it. On the way back, ReadBackup cuts the
 * file at its separators and lets Unescaped undo what was added. The two directions share no state
 * but the format, so a change to the separator, the quoting or the closing empty line must be made
 * in both.
 */
#include "backup_mbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "durable_files.h"
#include "fetch_answer.h"
#include "platform.h"

namespace vantrel::imap {

namespace {

// ReadBackup tells the two senders apart by the longer one. The shorter is its beginning, so a
// test for "vantrel-backup" alone would match both kinds of separator.
constexpr std::string_view kSender = "vantrel-backup";
constexpr std::string_view kSenderLineEndAdded = "vantrel-backup-no-final-newline";

// The separator carries the original's internal date, or the time of the backup where that
// does not read.
std::string Separator(const std::string& internalDate, bool lineEndAdded) {
  const std::time_t moment = InternalDateMoment(internalDate).value_or(std::time(nullptr));
  std::tm utc{};
  // The date is written in UTC, so the separator does not depend on the time zone of this machine.
  gmtime_r(&moment, &utc);
  char date[32];
  std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y", &utc);
  return "From " + std::string(lineEndAdded ? kSenderLineEndAdded : kSender) + " " + date + "\n";
}

// The message of `text`, the lines between a separator and the next, with what the writer
// added taken away: the escaping, the empty line, and the line end it marked as added.
std::string Unescaped(std::string_view text, bool lineEndAdded) {
  // "Hi" was stored as "Hi\n\n" and loses both line ends here; "Hi\n" was stored as "Hi\n\n" too,
  // but without the mark, and loses just one. The text alone could not tell the two apart.
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (lineEndAdded && text.ends_with('\n')) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(start, end - start);
    // The count of leading ">" decides: ">>From x" has 2 and becomes ">From x", while ">quoted"
    // has no "From " after its ">" and stays as it is.
    const std::size_t quotes = line.find_first_not_of('>');
    const bool escaped =
        quotes != 0 && quotes != std::string_view::npos && line.substr(quotes).starts_with("From ");
    out += escaped ? line.substr(1) : line;
    start = end;
  }
  return out;
}

}  // namespace

std::optional<std::time_t> InternalDateMoment(const std::string& internalDate) {
  const std::optional<InternalDateParts> d = ParseInternalDate(internalDate);
  if (!d) return std::nullopt;
  std::tm local{};
  local.tm_year = d->year - 1900;
  local.tm_mon = d->month - 1;
  local.tm_mday = d->day;
  local.tm_hour = d->hour;
  local.tm_min = d->minute;
  local.tm_sec = d->second;
  // The zone is a number of the form hhmm, so hours and minutes are split before they are added.
  // +0130 arrives as 130: 1 * 60 + 30 = 90 minutes, 5400 seconds, and 00:30 there is 23:00 UTC of
  // the day before. For -330 both the quotient and the remainder are negative, which gives -210
  // minutes.
  const long offset = (d->zone / 100 * 60 + d->zone % 100) * 60L;
  return timegm(&local) - offset;
}

std::string MboxrdEscaped(std::string_view message) {
  std::string out;
  out.reserve(message.size() + 64);
  std::size_t start = 0;
  while (start < message.size()) {
    std::size_t end = message.find('\n', start);
    end = end == std::string_view::npos ? message.size() : end + 1;
    const std::string_view line = message.substr(start, end - start);
    const std::size_t quotes = line.find_first_not_of('>');
    // Lines already quoted get one more ">" as well, or reading could not tell them from lines
    // quoted here. Afterwards no line of a message begins with "From ", and ReadBackup relies on
    // that to find separators.
    if (quotes != std::string_view::npos && line.substr(quotes).starts_with("From ")) out += '>';
    out += line;
    start = end;
  }
  return out;
}

std::vector<std::string> ReadBackup(std::string_view mbox) {
  std::vector<std::string> messages;
  std::size_t separator = mbox.starts_with("From ") ? 0 : mbox.find("\nFrom ");
  // The search finds the line end before the separator; one step further is the "F" of "From ".
  // Anything before the first separator is passed over.
  if (separator != 0 && separator != std::string_view::npos) ++separator;
  while (separator != std::string_view::npos) {
    const std::size_t lineEnd = mbox.find('\n', separator);
    // A separator line that was never finished has no message after it and ends the reading.
    if (lineEnd == std::string_view::npos) break;
    const std::string_view line = mbox.substr(separator, lineEnd - separator);
    const bool lineEndAdded = line.substr(5).starts_with(std::string(kSenderLineEndAdded) + " ");
    const std::size_t start = lineEnd + 1;
    // The search starts at the separator's own line end, so that a separator directly below it is
    // found too. The piece handed on includes the closing empty line, which Unescaped expects.
    std::size_t next = mbox.find("\nFrom ", lineEnd);
    if (next != std::string_view::npos) ++next;
    const std::size_t end = next == std::string_view::npos ? mbox.size() : next;
    messages.push_back(Unescaped(mbox.substr(start, end - start), lineEndAdded));
    separator = next;
  }
  return messages;
}

std::string BesideBackup(const std::string& backupPath, const char* extension) {
  return std::filesystem::path(backupPath).replace_extension(extension).string();
}

bool MakeParentFolders(const std::string& path, std::string& error) {
  // A bare file name has no parent path and needs no folder made.
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() || stores::CreateFoldersDurably(parent, error, "the folder");
}

bool AppendToBackup(const std::string& path, std::string_view message,
                    const std::string& internalDate, std::string& error) {
  if (!MakeParentFolders(path, error)) return false;
  // Asked before the file is opened, since opening creates it and the answer would then be yes in
  // either case.
  const bool isNew = !std::filesystem::exists(path);
  // Appended to, never emptied: the descriptor is opened here, the writing and the flush
  // are the stores' own.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "ab");
  if (file == nullptr) {
    // The reason is read from errno before close, which may change it. The descriptor is closed
    // here only because no stream has taken it over; otherwise fclose does that.
    error = "cannot open the backup " + path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  // An empty line ends each message, after a line end added where its last line has none.
  const bool lineEndAdded = !message.ends_with('\n');
  const std::string text = Separator(internalDate, lineEndAdded) + MboxrdEscaped(message) +
                           (lineEndAdded ? "\n\n" : "\n");
  int writeErrno = 0;
  const bool written = platform::WriteAll(file, text.data(), text.size(), writeErrno) &&
                       platform::SyncFileToDisk(file, writeErrno);
  std::fclose(file);
  if (!written) {
    error = "cannot write the backup " + path + ": " + std::strerror(writeErrno);
    return false;
  }
  std::string ignored;
  if (isNew) stores::SyncFolder(path, ignored);
  return true;
}

}  // namespace vantrel::imap
