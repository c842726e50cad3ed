// How a detached part was encoded in its mail, told from its bytes there and the file saved
// from it: what a later restore needs to give the part back byte for byte.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel::stores {

enum class PartEncodingKind { Base64, QuotedPrintable, AsItStands };

struct PartEncoding {
  std::int64_t lineLength = 0;  // of the first line; the longest for a body as it stands
  std::string lineEnd = "LF";   // "LF" or "CRLF", as the body's first line ends
  // Encoding the saved bytes again (base64 in lines of lineLength, a body as it stands as
  // it is, quoted-printable only where it needs no escape) with that line end gives the
  // body's bytes exactly; the line end before a delimiter may be the delimiter's.
  bool exact = false;
};

// The body is the mail file's bytes from `bodyStart` to `bodyEnd`; `savedPath` the file
// decoded from it. Not exact when either cannot be read.
PartEncoding CheckPartEncoding(const std::string& mailPath, std::int64_t bodyStart,
                               std::int64_t bodyEnd, const std::string& savedPath,
                               PartEncodingKind kind);

}  // namespace vantrel::stores
