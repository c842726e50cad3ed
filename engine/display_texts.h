// The texts a front end shows for a message (its date in local time, sender, recipient and
// subject), decoded from its header fields: the same for a message walked in a mail file
// and for one whose fields a server sent alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "header_kind.h"

namespace vantrel {

struct DisplayTexts {
  std::string date;  // in local time
  std::string sender;
  std::string recipient;
  std::string subject;
};

// The offset of local standard time east of UTC that dates are shown in; both parts carry
// the offset's sign.
struct UtcOffset {
  std::int32_t hours = 0;
  std::int32_t minutes = 0;
};
UtcOffset LocalStandardUtcOffset();

// Takes a complete header field, of the kind given, into `texts` when it is one shown.
void TakeDisplayedField(std::string_view field, HeaderKind kind, UtcOffset offset,
                        DisplayTexts& texts);

// The texts of a header block, or of some of its fields; a later field wins, as it does in
// the walk.
DisplayTexts DisplayTextsOf(std::string_view headerFields, UtcOffset offset);

}  // namespace vantrel
