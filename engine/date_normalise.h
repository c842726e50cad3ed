// "Date:" header lines turned into local standard time as "dd/mm/yyyy   hh:mm".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

// `dateLine` is the whole header line as read, "Date:" and line end included.
std::string NormaliseDate(std::string_view dateLine, std::int32_t utcOffsetHours,
                          std::int32_t utcOffsetMinutes);

}  // namespace vantrel
