// Attachment names turned into file names, and texts into --list fields.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::batch {

// A file name made from an attachment's name (UTF-8, as the engine gives every
// text), in the encoding of the platform's paths: UTF-8 here, as the save dialog gives it.
std::string PlatformFileName(std::string_view text);

// A field of a tab-separated row: tabs and line ends become blanks.
std::string TsvField(std::string_view utf8);

}  // namespace vantrel::batch
