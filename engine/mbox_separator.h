// The mbox message separator (RFC 4155): a line that begins with "From " and carries the
// date of the message's arrival in the asctime form, after the sender:
//   From - Sat Sep 17 02:40:55 2006
//   From someone@example.org Thu Apr 10 07:34:00 2003
//   From 1696262227155488113@xxx Mon Oct 02 15:57:07 +0000 2023
// A body line that begins with "From " but carries no such date is body text: writers
// escape the body's "From " lines, but not every writer does.
#pragma once

#include <string_view>

namespace vantrel {

// "From " (letter case ignored), a sender, then weekday, month, day, time with or without
// seconds, and the year, with an optional zone before or after the year. Anything may
// follow the date.
bool IsMessageSeparator(std::string_view line);

}  // namespace vantrel
