// The mbox message separator (RFC 4155): a line that begins with "From " and carries the
// date of the message's arrival in the asctime form, after the sender:
//   From - Sat Sep 17 02:40:55 2006
//   From someone@example.org Thu Apr 10 07:34:00 2003
//   From 1696262227155488113@xxx Mon Oct 02 15:57:07 +0000 2023
// A body line that begins with "From " but carries no such date is body text: writers
// escape the body's "From " lines, but not every writer does. "From " is written as the
// format has it: "from " and "FROM " begin body text wherever they stand.
#pragma once

#include <string_view>

namespace vantrel {

// "From ", a sender, then weekday, month, day, time with or without seconds, and the year,
// with an optional zone before or after the year; anything may follow the date. Also
// "From - " and a date of another order with a time of day, as some mail clients write it
// ("From - Sun 24 Jan 2016 21:57:32"): such a client quotes the body lines that begin with
// "From ", so none of them looks like this.
bool IsMessageSeparator(std::string_view line);

// The first line of an mbox file: "From " and a sender, with or without a date. A mail file
// begins with its first message whatever the date its writer put there; later lines are
// separators only by IsMessageSeparator.
bool OpensMailFile(std::string_view line);

}  // namespace vantrel
