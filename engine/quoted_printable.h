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

// The same for a line that comes in pieces, as the line stream delivers a long one: the
// pieces decode to what the whole line does. Only what the rest of the line can still change
// waits: an "=" and the digit after it, or the blanks after the last other character.
class QuotedPrintableLine {
 public:
  // Takes the next piece of the line's text and appends the bytes it settles to `out`.
  void Take(std::string_view piece, std::string& out);
  // The line ends here: appends what waited (less its trailing blanks) and returns false for
  // a soft line break, as DecodeQuotedPrintableLine does. The next Take begins a new line.
  bool End(std::string& out);

 private:
  // Empty, blanks, "=" and blanks, or "=" and a hex digit.
  std::string waiting_;
};

}  // namespace vantrel
