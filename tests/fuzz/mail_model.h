// What the new file must hold, worked out from the mail file's bytes alone by the simplest
// rules there are, for the fuzz targets and the fault tests to compare the engine with.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::fuzz {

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

// Lines as the engine's reader takes them: each piece up to and including its LF, a
// longer line cut into pieces of 1000 characters (the line end, LF or CR LF, goes with the
// last piece; a piece never ends between the CR and the LF); the last piece may lack a line
// end. Pieces are the engine's unit: a removal can end or begin in the middle of a long
// line, but only where one of its pieces does.
inline std::vector<std::string_view> MailLines(std::string_view text) {
  constexpr std::size_t kPiece = 1000;
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    const std::size_t lineLength = lf == std::string_view::npos ? text.size() : lf + 1;
    std::size_t textLength = lineLength;
    if (lf != std::string_view::npos) textLength = lf > 0 && text[lf - 1] == '\r' ? lf - 1 : lf;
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

inline std::string_view WithoutLineEnd(std::string_view line) {
  if (line.ends_with("\r\n")) return line.substr(0, line.size() - 2);
  if (line.ends_with("\n")) return line.substr(0, line.size() - 1);
  return line;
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

// The removed-attachments part's header lines (either form of the first and third line:
// plain ASCII, or UTF-8 names), the title before its listing.
inline constexpr std::string_view kListingHeaderLines[] = {
    "Content-Type: text/plain;", " name=\"RemovedAttachments.txt\"",
    "Content-Transfer-Encoding: 7bit", "Content-Disposition: inline;",
    " filename=\"RemovedAttachments.txt\""};
inline constexpr std::string_view kUtf8ListingLines[] = {"Content-Type: text/plain; charset=UTF-8;",
                                                         "Content-Transfer-Encoding: 8bit"};
inline constexpr std::string_view kListingTitle = "Detached/Deleted attachments:";

inline bool IsListingHeaderAt(const std::vector<std::string_view>& lines, std::size_t i) {
  if (i + 5 > lines.size()) return false;
  for (std::size_t k = 0; k < 5; ++k) {
    const std::string_view line = WithoutLineEnd(lines[i + k]);
    const bool utf8 =
        (k == 0 && line == kUtf8ListingLines[0]) || (k == 2 && line == kUtf8ListingLines[1]);
    if (line != kListingHeaderLines[k] && !utf8) return false;
  }
  return true;
}

struct ListingParts {
  std::vector<std::string_view> otherLines;  // the new file without its listing parts
  std::vector<std::string> listingLines;     // "Attachment ..." lines, without line end
};

// Splits the new file into the removed-attachments parts (the line before each, which
// opens it, its header lines, the empty line and title before its listing, its listing
// lines and the empty line after them) and everything else. The header lines of a message
// whose whole body was removed stand among the message's own, and its own empty line comes
// before the title: those are kept.
inline ListingParts SplitListingParts(std::string_view newFile) {
  const std::vector<std::string_view> lines = MailLines(newFile);
  ListingParts parts;
  auto isBlank = [](std::string_view line) { return WithoutLineEnd(line).empty(); };
  for (std::size_t i = 0; i < lines.size();) {
    if (IsListingHeaderAt(lines, i)) {
      if (!parts.otherLines.empty()) parts.otherLines.pop_back();  // the opening line
      i += 5;
      continue;
    }
    if (WithoutLineEnd(lines[i]) != kListingTitle) {
      parts.otherLines.push_back(lines[i++]);
      continue;
    }
    if (!parts.otherLines.empty() && isBlank(parts.otherLines.back())) parts.otherLines.pop_back();
    ++i;
    if (i < lines.size() && isBlank(lines[i])) ++i;
    while (i < lines.size() && lines[i].substr(0, 12) == "Attachment \"") {
      // A listing line longer than a piece goes on in the next pieces, up to its line end.
      std::string listing;
      while (i + 1 < lines.size() && !lines[i].ends_with("\n")) listing += lines[i++];
      listing += WithoutLineEnd(lines[i++]);
      parts.listingLines.push_back(std::move(listing));
    }
    if (i < lines.size() && isBlank(lines[i])) ++i;
  }
  return parts;
}

}  // namespace vantrel::fuzz
