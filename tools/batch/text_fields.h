// Texts turned into --list fields.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::batch {

// A field of a tab-separated row: tabs and line ends become blanks.
std::string TsvField(std::string_view utf8);

}  // namespace vantrel::batch
