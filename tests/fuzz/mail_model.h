// What the new file must hold, worked out from the mail file's bytes alone by the simplest
// rules there are, for the fuzz targets and the fault tests to compare the engine with.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::fuzz {

// The mail file read by the text-mode rules (every CR byte dropped and the byte after it
// delivered unexamined) and written back with every LF stored as CR LF.
inline std::string TextModeCopy(std::string_view mail) {
  std::string out;
  out.reserve(mail.size() + mail.size() / 16);
  for (std::size_t i = 0; i < mail.size(); ++i) {
    char c = mail[i];
    if (c == '\r') {
      if (++i == mail.size()) break;
      c = mail[i];
    }
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Where two texts first differ, with a little of each from there (bytes escaped), for the
// message of a failed comparison.
inline std::string FirstDifference(std::string_view actual, std::string_view expected) {
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  auto excerpt = [at](std::string_view text) {
    std::string out;
    for (char c : text.substr(std::min(at, text.size()), 60)) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte < 0x7F && c != '\\') {
        out += c;
      } else {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
      }
    }
    return out;
  };
  return "at byte " + std::to_string(at) + " of " + std::to_string(actual.size()) + "/" +
         std::to_string(expected.size()) + ": got \"" + excerpt(actual) + "\" expected \"" +
         excerpt(expected) + "\"";
}

// Lines of a file written with CR LF line ends, as the engine's reader takes them: each
// piece up to and including "\r\n", a longer line cut into pieces of 1000 characters (the
// line end goes with the last piece); the file's last piece may lack a line end. Pieces
// are the engine's unit: a removal can end or begin in the middle of a long line, but
// only where one of its pieces does.
inline std::vector<std::string_view> CrlfLines(std::string_view text) {
  constexpr std::size_t kPiece = 1000;
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    const std::size_t textLength = end == std::string_view::npos ? text.size() : end;
    const std::size_t lineLength = end == std::string_view::npos ? text.size() : end + 2;
    std::size_t at = 0;
    while (textLength - at > kPiece) {
      lines.push_back(text.substr(at, kPiece));
      at += kPiece;
    }
    lines.push_back(text.substr(at, lineLength - at));
    text.remove_prefix(lineLength);
  }
  return lines;
}

// Whether `part` is `whole` with some lines left out (same order, nothing added).
inline bool IsLineSubsequence(const std::vector<std::string_view>& part,
                              const std::vector<std::string_view>& whole) {
  std::size_t at = 0;
  for (std::string_view line : part) {
    while (at < whole.size() && whole[at] != line) ++at;
    if (at == whole.size()) return false;
    ++at;
  }
  return true;
}

// Whether the mail file could mark a message as expunged: an X-Mozilla-Status header
// anywhere, letter case ignored.
inline bool MayHoldExpungedMark(std::string_view mail) {
  static constexpr std::string_view kHeader = "x-mozilla-status:";
  std::string lower(mail);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
  return lower.find(kHeader) != std::string::npos;
}

// The removed-attachments part as the new file stores it, up to its listing lines.
inline constexpr std::string_view kTracerHeaderCrlf =
    "Content-Type: text/plain;\r\n"
    " name=\"RemovedAttachments.txt\"\r\n"
    "Content-Transfer-Encoding: 7bit\r\n"
    "Content-Disposition: inline;\r\n"
    " filename=\"RemovedAttachments.txt\"\r\n"
    "\r\n"
    "Detached/Deleted attachments:\r\n"
    "\r\n";

struct TracerParts {
  std::vector<std::string_view> otherLines;    // the new file without its listing parts
  std::vector<std::string_view> listingLines;  // "Attachment ..." lines, CR LF included
};

// Splits the new file into the removed-attachments parts (the delimiter line before each,
// its header, its listing lines and the empty line after them) and everything else.
inline TracerParts SplitTracerParts(std::string_view newFile) {
  const std::vector<std::string_view> lines = CrlfLines(newFile);
  const std::vector<std::string_view> header = CrlfLines(kTracerHeaderCrlf);
  TracerParts parts;
  for (std::size_t i = 0; i < lines.size();) {
    const bool tracer = i + header.size() <= lines.size() &&
                        std::equal(header.begin(), header.end(), lines.begin() + i);
    if (!tracer) {
      parts.otherLines.push_back(lines[i++]);
      continue;
    }
    if (!parts.otherLines.empty()) parts.otherLines.pop_back();  // the opening delimiter
    i += header.size();
    while (i < lines.size() && lines[i].substr(0, 12) == "Attachment \"") {
      // A listing line longer than a piece goes on in the next pieces, up to its line end.
      const char* begin = lines[i].data();
      while (i + 1 < lines.size() && !lines[i].ends_with("\r\n")) ++i;
      const char* end = lines[i].data() + lines[i].size();
      parts.listingLines.emplace_back(begin, static_cast<std::size_t>(end - begin));
      ++i;
    }
    if (i < lines.size() && lines[i] == "\r\n") ++i;
  }
  return parts;
}

}  // namespace vantrel::fuzz
