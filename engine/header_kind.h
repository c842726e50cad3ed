// Classification of a line by its lower-cased beginning.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel {

enum class HeaderKind : std::int32_t {
  MessageStart = 0,  // an mbox message separator line (mbox_separator.h)
  ContentType = 1,
  FromHeader = 2,
  ToHeader = 3,
  SubjectHeader = 4,
  DateHeader = 5,
  ContentTransferEncoding = 6,
  ContentDisposition = 7,
  MozillaStatus = 8,
  OtherLine = -1,
};

// The first characters of `line`, lower-cased by AsciiLower, against the keywords in order.
HeaderKind ClassifyHeaderLine(std::string_view line);

// The one letter-case folding of header text: A-Z only, so that no byte of 0x80 or above
// (a Latin-1 capital, say) can match a keyword letter.
constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

}  // namespace vantrel
