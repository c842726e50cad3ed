// Text in a MIME charset to UTF-8. The conversion tables are the platform's (iconv on POSIX
// systems); this file and the one platform function below are the whole seam to them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Converts `bytes` from MIME charset `charset` (matched case-insensitively) to UTF-8; bytes
// the charset cannot convert become U+FFFD. No value when the charset is unknown. A label of
// the encoding standard decodes as the standard says (charset_labels.h): us-ascii and
// iso-8859-1 as windows-1252, gb2312 as GBK, since mislabelled mail in the larger charset is
// common; other names go to the converter as they stand. UTF-8 is checked here rather than
// by the platform, so that every platform repairs ill-formed UTF-8 alike.
std::optional<std::string> ConvertToUtf8(std::string_view charset, std::string_view bytes);

// Header bytes outside encoded words: each well-formed UTF-8 sequence stays (RFC 6532), every
// other byte is read as windows-1252.
std::string RawHeaderBytesToUtf8(std::string_view bytes);

// Implemented once per platform (charset_iconv.cpp on POSIX systems): `charset` is a
// plausible name (letters, digits and "-_.:+()", no "/" that could select converter
// options), `bytes` anything. Same contract as ConvertToUtf8.
std::optional<std::string> PlatformConvertToUtf8(std::string_view charset, std::string_view bytes);

}  // namespace vantrel
