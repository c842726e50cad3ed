// The manifest of detached files: vantrel-manifest.jsonl in the detach folder, a line per
// file saved, appended by every run that detaches, and with --manifest-csv the same rows in
// vantrel-manifest.csv. It tells where each file came from and how its part was encoded, so
// that the part can be found and put back later.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vantrel::stores {

inline constexpr const char* kManifestJsonName = "vantrel-manifest.jsonl";
inline constexpr const char* kManifestCsvName = "vantrel-manifest.csv";

struct ManifestEntry {
  std::string path;  // the saved file, relative to the detach folder, "/" between folders
  std::int64_t size = 0;
  std::string sha256;
  std::string messageId;  // as the field gives it, "<...>" included
  std::string date;       // as the walk shows it (local time)
  std::string sender;
  std::string recipient;
  std::string subject;
  std::string store;      // "mbox", "maildir", "mh" or "imap"
  std::string storePath;  // the mail file, the folder store, or the server's address
  std::string folder;     // the folder within the store ("" for its top)
  std::string mboxFile;   // an mbox file's path, and the offset of its message's separator
  std::int64_t mboxOffset = -1;
  std::string messageFile;    // a Maildir or MH message's file name
  std::int64_t imapUid = -1;  // an IMAP message's UID and its folder's UIDVALIDITY
  std::int64_t imapUidValidity = -1;
  std::string partHeader;       // the part's header block as it stood, line ends included
  std::string part;             // its place in the message ("1.2")
  std::string encoding;         // base64, quoted-printable, 7bit, 8bit, binary
  std::int64_t lineLength = 0;  // of the encoded lines (the longest for a body as it stands)
  std::string lineEnd;          // "LF" or "CRLF"
  // Encoding the file's bytes again with the encoding, line length and line end gives the
  // part's encoded bytes exactly.
  bool exact = false;
  std::int64_t trailingLineEnds = 0;  // line ends after the encoded lines, when exact
  // A file inside a winmail.dat (the part): its place among its files, from 0; -1 for none.
  std::int64_t tnefIndex = -1;
};

// `bytes` as a JSON string, quotes included: every control character escaped, and each byte
// of an ill-formed UTF-8 sequence as the \u escape of its Latin-1 reading (0xE9 gives
// \u00e9), so that no byte is lost; a C1 control (two bytes in UTF-8) as the escapes of its
// two bytes, so that each such escape stands for one byte.
std::string JsonString(std::string_view bytes);

std::string ManifestJsonLine(const ManifestEntry& entry);
std::string ManifestCsvHeader();
// A CSV row (RFC 4180, CR LF): ill-formed UTF-8 replaced by U+FFFD, and a text that begins
// with = + - @ or a tab has a "'" before it, so that no spreadsheet takes it for a formula.
std::string ManifestCsvRow(const ManifestEntry& entry);

// The manifest of one detach folder, shared by the walks of a run (they append from several
// threads). Each line is written whole and flushed to the disk before Append returns.
class ManifestWriter {
 public:
  // The writer of `folder`'s manifest, one for each folder in the process.
  static ManifestWriter& ForFolder(const std::string& folder, bool withCsv);
  bool Append(const ManifestEntry& entry, std::string& problem);
  // The entry's JSON line and CSV row, as Append writes them.
  bool AppendLines(const std::string& jsonLine, const std::string& csvRow, std::string& problem);

  // A process that may not write in the detach folder (a user's, in a run of the
  // administrator's) hands its lines to the one that may, and waits for its answer.
  using Sink = std::function<bool(const std::string& jsonLine, const std::string& csvRow,
                                  std::string& problem)>;
  static void HandLinesTo(Sink sink);

 private:
  ManifestWriter(std::string folder, bool withCsv)
      : folder_(std::move(folder)), withCsv_(withCsv) {}
  bool AppendLine(const std::string& name, const std::string& line, const std::string& header,
                  std::string& problem);
  std::string folder_;
  bool withCsv_;
  std::mutex mutex_;
};

}  // namespace vantrel::stores
