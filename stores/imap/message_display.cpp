/*
 * Builds the display texts in one pass over the header fields: each field is classified by its
 * line, then decoded as header text or, for the date, normalised to the machine's standard offset.
 * Other kinds are skipped, and a text with no field stays empty.
 */
#include "message_display.h"

#include "date_normalise.h"
#include "encoded_word.h"
#include "header_fields.h"
#include "header_kind.h"
#include "platform.h"

namespace vantrel::imap {

MessageDisplay DisplayOf(std::string_view headerFields) {
  const long offset = platform::LocalStandardOffsetSeconds();
  const auto hours = static_cast<std::int32_t>(offset / 3600);
  // Division truncates towards zero, so both values keep the offset's sign: -12600 seconds gives
  // -3 hours and -30 minutes.
  const auto minutes = static_cast<std::int32_t>((offset % 3600) / 60);
  MessageDisplay display;
  // Later fields win, as they do in the window, which shows each field as it is read.
  ForEachHeaderField(headerFields, [&](std::string_view field) {
    switch (ClassifyHeaderLine(field)) {
      case HeaderKind::FromHeader:
        display.sender = DecodeHeaderText(field);
        break;
      case HeaderKind::ToHeader:
        display.recipient = DecodeHeaderText(field);
        break;
      case HeaderKind::SubjectHeader:
        display.subject = DecodeHeaderText(field);
        break;
      case HeaderKind::DateHeader:
        display.date = NormaliseDate(FirstLineOfField(field), hours, minutes);
        break;
      default:
        break;
    }
  });
  return display;
}

}  // namespace vantrel::imap
