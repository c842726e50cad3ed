// How a detached part was encoded in its mail, told from its bytes there and the file saved
// from it: what a later restore needs to give the part back byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::stores {

enum class PartEncodingKind { Base64, QuotedPrintable, AsItStands };

struct PartEncoding {
  std::int64_t lineLength = 0;  // of the first line; the longest for a body as it stands
  std::string lineEnd = "LF";   // "LF" or "CRLF", as the body's first line ends
  // Encoding the saved bytes again (base64 in lines of lineLength, each with the line end; a
  // body as it stands, and quoted-printable that needs no escape, as it is) and adding
  // `trailingLineEnds` line ends (the one before a delimiter, empty lines before it) gives
  // the body's bytes exactly.
  bool exact = false;
  std::int64_t trailingLineEnds = 0;
};

// Where the mail lies: its file, or its bytes in memory (a message downloaded from a server).
struct MailPlace {
  std::string path;
  std::optional<std::string_view> bytes;
};

// The body is the mail's bytes from `bodyStart` to `bodyEnd`; `savedPath` the file decoded
// from it. Not exact when either cannot be read.
PartEncoding CheckPartEncoding(const MailPlace& mail, std::int64_t bodyStart, std::int64_t bodyEnd,
                               const std::string& savedPath, PartEncodingKind kind);

}  // namespace vantrel::stores
