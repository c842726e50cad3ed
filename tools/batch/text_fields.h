// Window texts turned into file names and --list fields.
#pragma once

#include <string>
#include <string_view>

#include "windows1252.h"

namespace vantrel::batch {

using vantrel::Windows1252ToUtf8;  // engine/windows1252.h

// A file name made from window text (an attachment's name), in the encoding of the
// platform's paths: UTF-8 here, as the save dialog gives it; the bytes as they are on Windows.
std::string PlatformFileName(std::string_view text);

// A field of a tab-separated row: tabs and line ends become blanks.
std::string TsvField(std::string_view utf8);

}  // namespace vantrel::batch
