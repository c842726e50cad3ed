/*
 * Turns an entry about a saved file into one JSON line and, where asked for, one CSV row, and
 * appends them to the manifest files of a folder. Callers get a shared writer from ForFolder and
 * call Append, which formats the entry and either gives the finished text to the sink set by
 * HandLinesTo or writes it through AppendLines. The writer's mutex keeps appends from several
 * threads apart. A failed write comes back as false with the reason in `problem`.
 */
#include "manifest.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform.h"
#include "utf8.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vantrel::stores {

namespace fs = std::filesystem;

namespace {

void AppendHexEscape(std::string& out, unsigned value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out.push_back(kHex[(value >> 4) & 0xF]);
  out.push_back(kHex[value & 0xF]);
}

// The apostrophe goes in before the quoting, so that it ends up inside the quotes: =A1,B1 becomes
// '=A1,B1 and then "'=A1,B1". Quotes within a quoted field are doubled, and line ends stay as they
// are, which lets a header block of several lines fit in one field.
std::string CsvField(std::string_view text) {
  std::string field = RepairUtf8(text);
  if (!field.empty() && (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@' ||
                         field[0] == '\t' || field[0] == '\r'))
    field = "'" + field;
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Made when missing, never through a link: the manifest is the detach folder's own file.
std::FILE* OpenForAppending(const std::string& path, int& error) {
#ifdef _WIN32
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) error = errno;
  return file;
#else
  // O_NOFOLLOW makes the open fail when the name itself is a link, O_APPEND puts each write at the
  // file's current end, and 0600 lets only the owner read a manifest made here.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "ab");
  if (file == nullptr) {
    // Kept before close, which may set errno itself.
    error = errno;
    ::close(fd);
  }
  return file;
#endif
}

// A negative value means there is none: an empty CSV field, where the JSON line has null.
std::string Number(std::int64_t value) {
  return value < 0 ? "" : std::to_string(value);
}

}  // namespace

// Walks the bytes one UTF-8 sequence at a time, so it needs a sequence length of at least 1 to
// move on. A well-formed 0xC3 0xA9 is copied as it stands, while a lone 0xE9 becomes an escape,
// and so the two stay distinct.
std::string JsonString(std::string_view bytes) {
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Sequence sequence = ScanUtf8Sequence(bytes.substr(i));
    if (!sequence.WellFormed) {
      for (std::size_t k = 0; k < sequence.Length; ++k)
        AppendHexEscape(out, static_cast<unsigned char>(bytes[i + k]));
      i += sequence.Length;
      continue;
    }
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (sequence.Length == 1) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (c < 0x20 || c == 0x7F)
            AppendHexEscape(out, c);
          else
            out.push_back(static_cast<char>(c));
      }
    } else if (c == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0) {
      // A C1 control as the escapes of both its bytes: the escape of the control alone
      // would read back as the lone byte of ill-formed UTF-8 it also stands for.
      AppendHexEscape(out, c);
      AppendHexEscape(out, static_cast<unsigned char>(bytes[i + 1]));
    } else {
      out.append(bytes.substr(i, sequence.Length));
    }
    i += sequence.Length;
  }
  return out + "\"";
}

std::string ManifestJsonLine(const ManifestEntry& e) {
  std::string line = "{";
  auto text = [&line](const char* key, std::string_view value) {
    // Only the opening brace is there before the first key, which takes no comma.
    if (line.size() > 1) line += ",";
    line += JsonString(key) + ":" + JsonString(value);
  };
  // Writes its comma unconditionally, so a text field has to come before the first number.
  auto number = [&line](const char* key, std::int64_t value) {
    line += std::string(",") + JsonString(key) + ":" + (value < 0 ? "null" : std::to_string(value));
  };
  text("path", e.path);
  number("size", e.size);
  text("sha256", e.sha256);
  text("message_id", e.messageId);
  text("date", e.date);
  text("from", e.sender);
  text("to", e.recipient);
  text("subject", e.subject);
  text("store", e.store);
  text("store_path", e.storePath);
  text("folder", e.folder);
  text("mbox_file", e.mboxFile);
  number("mbox_offset", e.mboxOffset);
  text("message_file", e.messageFile);
  number("imap_uid", e.imapUid);
  number("imap_uidvalidity", e.imapUidValidity);
  text("part", e.part);
  text("part_header", e.partHeader);
  text("encoding", e.encoding);
  number("line_length", e.lineLength);
  text("line_end", e.lineEnd);
  line += std::string(",\"exact\":") + (e.exact ? "true" : "false");
  number("trailing_line_ends", e.trailingLineEnds);
  number("tnef_index", e.tnefIndex);
  // The line feeds inside values are escaped, so this one alone ends the entry.
  return line + "}\n";
}

// The names stand in the order of the fields in ManifestCsvRow; a column added to one must be
// added at the same place in the other.
std::string ManifestCsvHeader() {
  return "path,size,sha256,message_id,date,from,to,subject,store,store_path,folder,mbox_file,"
         "mbox_offset,message_file,imap_uid,imap_uidvalidity,part,part_header,encoding,"
         "line_length,line_end,exact,trailing_line_ends,tnef_index\r\n";
}

std::string ManifestCsvRow(const ManifestEntry& e) {
  const std::string fields[] = {e.path,
                                Number(e.size),
                                e.sha256,
                                e.messageId,
                                e.date,
                                e.sender,
                                e.recipient,
                                e.subject,
                                e.store,
                                e.storePath,
                                e.folder,
                                e.mboxFile,
                                Number(e.mboxOffset),
                                e.messageFile,
                                Number(e.imapUid),
                                Number(e.imapUidValidity),
                                e.part,
                                e.partHeader,
                                e.encoding,
                                Number(e.lineLength),
                                e.lineEnd,
                                e.exact ? "true" : "false",
                                Number(e.trailingLineEnds),
                                Number(e.tnefIndex)};
  std::string row;
  for (const std::string& field : fields) {
    if (!row.empty()) row += ",";
    row += CsvField(field);
  }
  return row + "\r\n";
}

// Writers are never removed from the map, so the reference stays good while the process runs
// normally. `withCsv` counts only in the first call for a folder; later calls get the writer as it
// was made. Folders are told apart by their text.
ManifestWriter& ManifestWriter::ForFolder(const std::string& folder, bool withCsv) {
  static std::mutex registryMutex;
  static std::map<std::string, std::unique_ptr<ManifestWriter>> writers;
  const std::lock_guard lock(registryMutex);
  std::unique_ptr<ManifestWriter>& writer = writers[folder];
  // The lookup above leaves a null pointer for a new folder. The constructor is private, so
  // make_unique could not call it.
  if (!writer) writer.reset(new ManifestWriter(folder, withCsv));
  return *writer;
}

namespace {

// Empty until HandLinesTo sets it, and then used by the writers of all folders. No lock guards it,
// so it has to be set before threads begin to append.
ManifestWriter::Sink& HandedTo() {
  static ManifestWriter::Sink sink;
  return sink;
}

}  // namespace

void ManifestWriter::HandLinesTo(Sink sink) {
  HandedTo() = std::move(sink);
}

// The text is made before any lock is taken, so threads wait for each other only while writing.
// With a sink set, nothing is written here and the sink's answer is the result.
bool ManifestWriter::Append(const ManifestEntry& entry, std::string& problem) {
  const std::string jsonLine = ManifestJsonLine(entry);
  const std::string csvRow = withCsv_ ? ManifestCsvRow(entry) : std::string();
  if (HandedTo()) return HandedTo()(jsonLine, csvRow, problem);
  return AppendLines(jsonLine, csvRow, problem);
}

// One lock covers both files, so their rows come in the same order. The JSON line goes first; if
// the CSV row then fails, the result is false although the JSON line is already written.
bool ManifestWriter::AppendLines(const std::string& jsonLine, const std::string& csvRow,
                                 std::string& problem) {
  const std::lock_guard lock(mutex_);
  if (!AppendLine(kManifestJsonName, jsonLine, "", problem)) return false;
  return !withCsv_ || AppendLine(kManifestCsvName, csvRow, ManifestCsvHeader(), problem);
}

bool ManifestWriter::AppendLine(const std::string& name, const std::string& line,
                                const std::string& header, std::string& problem) {
  const std::string path = (fs::path(folder_) / name).string();
  std::error_code ec;
  // Asked before the open, which would create the file and so hide that the header is still due.
  const bool existed = fs::exists(fs::symlink_status(path, ec));
  int error = 0;
  std::FILE* file = OpenForAppending(path, error);
  if (file == nullptr) {
    problem = "cannot open " + path + ": " + platform::ErrnoText(error);
    return false;
  }
  const std::string text = (existed ? "" : header) + line;
  // fflush hands the stdio buffer to the system first; a sync alone would miss what is still in
  // it.
  bool written = platform::WriteAll(file, text.data(), text.size(), error) &&
                 std::fflush(file) == 0 && platform::SyncFileToDisk(file, error);
  // A new file's name is an entry in its folder, which needs a flush of its own to outlast a
  // crash.
  if (written && !existed) written = platform::SyncFolderOf(path, error);
  // Closed in either case, but a failing close is reported only when nothing failed before it, so
  // the first error is kept.
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) problem = "cannot write " + path + ": " + platform::ErrnoText(error);
  return written;
}

}  // namespace vantrel::stores
