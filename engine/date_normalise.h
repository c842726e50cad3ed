// "Date:" header lines turned into local standard time as "dd/mm/yyyy   hh:mm".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

// `dateLine` is the whole header line as read, "Date:" and line end included; the offsets
// are those of local standard time east of UTC, both with the offset's sign (UTC-3:30 is
// -3 and -30). The fields are read as [day name] day month year hh:mm[:ss] zone, numbers
// the way atoi reads them; a zone is a name of the zone table (letter case counts; any other
// name counts as UTC) or +hhmm / -hhmm with anything after it ignored. The time is shifted
// to local time and carried fully into day, month and year (proleptic Gregorian calendar;
// an out-of-range day such as 31 Apr rolls over too). When the month is none of the twelve
// English abbreviations, no date can be computed and the text after "Date:" is returned
// as it stands, without its leading blanks and its line end.
std::string NormaliseDate(std::string_view dateLine, std::int32_t utcOffsetHours,
                          std::int32_t utcOffsetMinutes);

}  // namespace vantrel
