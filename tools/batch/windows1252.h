// Single-byte window texts turned into UTF-8 for the --list rows.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::batch {

// windows-1252 to UTF-8; the five bytes that code page leaves undefined become the C1
// control characters of the same value.
std::string Windows1252ToUtf8(std::string_view text);

// A file name made from window text (an attachment's name), in the encoding of the
// platform's paths: UTF-8 here, as the save dialog gives it; the bytes as they are on Windows.
std::string PlatformFileName(std::string_view text);

// A field of a tab-separated row: tabs and line ends become blanks.
std::string TsvField(std::string_view utf8);

}  // namespace vantrel::batch
