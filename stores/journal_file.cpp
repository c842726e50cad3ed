/*
 * Keeps a journal as a text file of escaped lines that can be read back, added to or replaced as a
 * whole. Fields are escaped before they are joined, so a blank or a line end in the file is always
 * a separator and reading can split on them before decoding. Append, WriteAnew and Remove share a
 * flag that spares later appends the check of the first line. A journal that Read reports as older
 * has to go through WriteAnew before Append accepts it.
 */
#include "journal_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "durable_files.h"
#include "platform.h"

namespace vantrel::stores {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string WholeFileWithoutFollowing(const std::string& path, bool& regular) {
  std::string text;
  regular = false;
  // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from waiting for a FIFO's
  // writer. The type is then asked of the open descriptor, so the file tested is the file read.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return text;
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    regular = true;
    char block[1 << 14];
    for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;)
      text.append(block, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

std::string LineText(const JournalLine& line) {
  std::string text = JournalToken(line.step);
  for (const std::string& field : line.fields) text += ' ' + JournalToken(field);
  return text + '\n';
}

std::optional<JournalLine> LineOfText(std::string_view text) {
  JournalLine line;
  bool first = true;
  // The loop also runs with `start` at the very end, so that an empty line or a blank at the end
  // gives an empty token and is refused. "a b" moves `start` from 0 to 2 to 4 and ends; "a " stops
  // at 2 with nothing left to take.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::optional<std::string> field = JournalTokenText(text.substr(start, end - start));
    if (!field || end == start) return std::nullopt;
    if (first) {
      line.step = *field;
    } else {
      line.fields.push_back(*field);
    }
    first = false;
    start = end + 1;
  }
  return line;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  // A write may take only part of the text, so the rest is offered again from `done`; an
  // interrupted call is simply repeated.
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string JournalFile::FirstLine() const {
  return std::string(kJournalFormatName) + ' ' + std::to_string(kJournalFormatVersion) + ' ' +
         kind_ + '\n';
}

bool JournalFile::Read(JournalContents& out, std::string& error) const {
  out = {};
  bool regular = false;
  std::string text = WholeFileWithoutFollowing(path_, regular);
  // An empty file counts as no journal, as in Append, which gives such a file its first line.
  if (!regular || text.empty()) return true;
  const std::string prefix = std::string(kJournalFormatName) + ' ';
  if (!text.starts_with(prefix)) {
    out.format = JournalContents::Format::Older;
    out.text = std::move(text);
    return true;
  }
  const std::size_t headEnd = text.find('\n');
  const std::string head = text.substr(0, headEnd);
  int version = 0;
  char kind[64] = {};
  // The width 63 leaves room for the terminating zero in `kind`.
  if (std::sscanf(head.c_str() + prefix.size(), "%d %63s", &version, kind) != 2) {
    error = "the journal " + path_ + " is damaged at line 1";
    return false;
  }
  if (version > kJournalFormatVersion) {
    error = "the journal " + path_ + " was written by a newer version of vantrel (format " +
            std::to_string(version) + ")";
    return false;
  }
  if (kind_ != kind) {
    error = "the journal " + path_ + " is one of another kind (" + kind + ")";
    return false;
  }
  out.format = JournalContents::Format::Current;
  if (headEnd == std::string::npos) return true;
  std::size_t start = headEnd + 1;
  for (int number = 2; start < text.size(); ++number) {
    const std::size_t end = text.find('\n', start);
    // A line without its line end was cut by a crash: its step did not happen.
    if (end == std::string::npos) break;
    const std::optional<JournalLine> line =
        LineOfText(std::string_view(text).substr(start, end - start));
    if (!line) {
      error = "the journal " + path_ + " is damaged at line " + std::to_string(number);
      return false;
    }
    out.lines.push_back(*line);
    start = end + 1;
  }
  return true;
}

bool JournalFile::Append(const std::vector<JournalLine>& lines, bool durable, std::string& error) {
  int fd = -1;
  int failure = 0;
  bool created = false;
  struct stat status {};
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    constexpr int kFlags = O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    fd = open(path_.c_str(), kFlags);
    created = fd < 0 && errno == ENOENT;
    // O_EXCL lets this succeed only when the file is really made here, so `created` with an open
    // descriptor means a new name that the folder must still be synced for.
    if (created) fd = open(path_.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
    failure = errno;
    const bool journal = fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (fd >= 0 && !journal) {
      close(fd);
      fd = -1;
      // This value marks something other than a regular file, so that its name is removed below
      // like that of a link (ELOOP) and the next attempt can make the journal.
      failure = EINVAL;
    }
    // One made at the name meanwhile is opened by the next attempt.
    if (fd < 0 && (failure == ELOOP || failure == EINVAL)) unlink(path_.c_str());
  }
  if (fd < 0) {
    error = "cannot write the journal " + path_ + ": " + platform::ErrnoText(failure);
    return false;
  }
  const bool empty = status.st_size == 0;
  std::string text;
  if (empty) {
    text = FirstLine();
  } else if (!headChecked_) {
    // Lines of this format never go after those of another.
    std::string head(FirstLine().size(), '\0');
    // The compared text includes the line end, so a kind that merely begins with this one does not
    // match. Reading by position needs the O_RDWR of the open.
    const ssize_t got = pread(fd, head.data(), head.size(), 0);
    if (got != static_cast<ssize_t>(head.size()) || head != FirstLine()) {
      close(fd);
      error = "the journal " + path_ + " is of an older format and was not read first";
      return false;
    }
  }
  for (const JournalLine& line : lines) text += LineText(line);
  const bool written = WriteAll(fd, text);
  // Saved at once, because the close below may change errno.
  failure = errno;
  // Lines added to a journal that already has content are flushed only on `durable`; a first line
  // is always flushed.
  const bool flushed = written && (!(durable || empty) || fsync(fd) == 0);
  if (written && !flushed) failure = errno;
  close(fd);
  if (!written || !flushed) {
    error = "cannot write the journal " + path_ + ": " + platform::ErrnoText(failure);
    return false;
  }
  headChecked_ = true;
  // The journal's own name must be on the disk before anything it speaks of happens.
  if (created && !SyncFolder(path_, error)) return false;
  return true;
}

bool JournalFile::WriteAnew(const std::vector<JournalLine>& lines, std::string& error) {
  const std::string scratch = path_ + ".anew";
  // A scratch file left by a stopped run would make the O_EXCL open fail.
  unlink(scratch.c_str());
  const int fd = open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot write the journal " + scratch + ": " + platform::ErrnoText(errno);
    return false;
  }
  std::string text = FirstLine();
  for (const JournalLine& line : lines) text += LineText(line);
  // The flush comes before the rename, so the journal's name never passes to content that is not
  // yet on the disk. Until then the old journal stays whole.
  const bool written = WriteAll(fd, text) && fsync(fd) == 0;
  const int failure = errno;
  close(fd);
  // Reset whether or not the rename succeeds, so the next append reads the first line from the
  // file again.
  headChecked_ = false;
  if (!written || std::rename(scratch.c_str(), path_.c_str()) != 0) {
    error =
        "cannot write the journal " + path_ + ": " + platform::ErrnoText(written ? errno : failure);
    unlink(scratch.c_str());
    return false;
  }
  return SyncFolder(path_, error);
}

void JournalFile::Remove() {
  headChecked_ = false;
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

std::string PercentEncodedToken(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Unsigned, so that a byte above 127 gives two hex digits and not a sign-extended number. A
    // blank becomes %20 and '%' itself %25.
    const auto u = static_cast<unsigned char>(c);
    const bool plain = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                       c == '.' || c == '_' || c == '-' || c == '~' || c == '@' || c == '/' ||
                       c == '+' || c == ':';
    if (plain) {
      out += c;
      continue;
    }
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", u);
    out += hex;
  }
  return out;
}

std::optional<std::string> PercentDecodedToken(std::string_view token) {
  std::string out;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] != '%') {
      out += token[i];
      continue;
    }
    // Both digits must lie within the token: "%4" is refused, while "%41" gives 4 * 16 + 1 = 65,
    // an 'A'.
    if (i + 2 >= token.size()) return std::nullopt;
    const int high = HexValue(token[i + 1]);
    const int low = HexValue(token[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::string JournalToken(std::string_view text) {
  if (text.empty()) return "-";
  // '-' is left plain by the encoder, so a field that is just "-" would otherwise be read back as
  // empty. Within a longer text it stays as it is.
  if (text == "-") return "%2D";
  return PercentEncodedToken(text);
}

std::optional<std::string> JournalTokenText(std::string_view token) {
  if (token == "-") return std::string();
  return PercentDecodedToken(token);
}

std::optional<std::uint64_t> JournalNumber(std::string_view field) {
  // Nineteen digits reach at most 9999999999999999999, which fits in 64 bits, so the sum below
  // cannot overflow. Leading zeros count towards the limit.
  if (field.empty() || field.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

bool JournalNumber32(std::string_view field, std::uint32_t& out) {
  const std::optional<std::uint64_t> n = JournalNumber(field);
  // 4294967295 is the last value taken; on failure `out` keeps what it held.
  if (!n || *n > 0xffffffffu) return false;
  out = static_cast<std::uint32_t>(*n);
  return true;
}

}  // namespace vantrel::stores
