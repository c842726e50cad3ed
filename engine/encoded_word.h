// Header text as it stands in the mail to UTF-8: unfolding, RFC 2047 encoded words in any
// charset the platform converts, raw UTF-8 or windows-1252 bytes around them.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// A header field's value as it stands in the mail (no field name; may still contain the
// line ends of folding and a final line end). Unfolds it (every CR and LF goes; the blank or
// tab that began a continuation line stays), decodes every encoded word (charset matched
// without regard to case, a language suffix "*de" ignored, B or Q in either case) and reads
// the bytes outside words by RawHeaderBytesToUtf8. Blanks between two adjacent encoded words
// are dropped, and the bytes of adjacent words of one charset are converted together, so
// that a character split over two words comes out whole. A word of an unknown charset, or
// one whose base64 is broken, stays as it stands. Every control character of the result
// except tab becomes "_".
std::string DecodeHeaderValue(std::string_view value);

// A whole header field ("Subject: ...\r\n continuation\r\n"): the name, the colon and the
// white space after it are dropped, the rest goes through DecodeHeaderValue. A text without
// a colon is taken whole as the value.
std::string DecodeHeaderText(std::string_view field);

// For parameter values (file names) that were already unquoted; the same as
// DecodeHeaderValue.
std::string DecodeEncodedWords(std::string_view text);

}  // namespace vantrel
