/*
 * Hands the header fields to the shared display rules with a local UTC offset.
 */
#include "message_display.h"

namespace vantrel::imap {

MessageDisplay DisplayOf(std::string_view headerFields) {
  return DisplayTextsOf(headerFields, LocalStandardUtcOffset());
}

}  // namespace vantrel::imap
