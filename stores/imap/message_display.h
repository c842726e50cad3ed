// The texts the window shows for a message (date, sender, recipient, subject), from its
// header fields alone, by the engine's rules.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::imap {

struct MessageDisplay {
  std::string date, sender, recipient, subject;
};

// The header fields the display needs, as FETCH BODY.PEEK[HEADER.FIELDS (...)] names them.
inline constexpr const char* kDisplayedFields[] = {"Date", "From", "To", "Subject"};

MessageDisplay DisplayOf(std::string_view headerFields);

}  // namespace vantrel::imap
