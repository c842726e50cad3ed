// Classification of a line by its lower-cased beginning.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "ascii_text.h"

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

// The keywords, lower case, and the kinds they give, in the order they are tried.
struct HeaderKeyword {
  std::string_view Keyword;
  HeaderKind Kind;
};
inline constexpr std::array<HeaderKeyword, 8> kHeaderKeywords{{
    {"content-type:", HeaderKind::ContentType},
    {"from:", HeaderKind::FromHeader},
    {"to:", HeaderKind::ToHeader},
    {"subject:", HeaderKind::SubjectHeader},
    {"date:", HeaderKind::DateHeader},
    {"content-transfer-encoding:", HeaderKind::ContentTransferEncoding},
    {"content-disposition:", HeaderKind::ContentDisposition},
    {"x-mozilla-status:", HeaderKind::MozillaStatus},
}};

// The first characters of `line`, lower-cased by AsciiLower, against the keywords in order.
HeaderKind ClassifyHeaderLine(std::string_view line);

}  // namespace vantrel
