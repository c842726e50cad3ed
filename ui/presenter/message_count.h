// How many messages a mail file holds, counted before its run so that the window can say
// "message 12 of 4,310" throughout: its message separators, read as the walk reads them.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

// 0 when the file cannot be read.
std::int64_t CountMessagesInMailFile(const std::string& path);

// "4,310": the digits in groups of three.
std::string GroupedNumber(std::int64_t n);

}  // namespace vantrel
