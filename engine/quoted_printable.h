// Quoted-printable bodies (RFC 2045 section 6.7), decoded line by line as they are read.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// Decodes one body line's text (without its line end) and appends the bytes to `out`:
// trailing blanks and tabs are dropped, "=XX" gives its byte (hex digits of either case),
// an "=" that is no code stays as it stands. Returns false when the line ends in a soft line
// break ("=" at its end): the line then gives no line end of its own.
bool DecodeQuotedPrintableLine(std::string_view text, std::string& out);

}  // namespace vantrel
