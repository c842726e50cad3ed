/*
 * Splits a header block into fields, classifies each by its beginning and decodes the four
 * displayed kinds into one DisplayTexts.
 */
#include "display_texts.h"

#include "date_normalise.h"
#include "encoded_word.h"
#include "header_fields.h"
#include "platform.h"

namespace vantrel {

UtcOffset LocalStandardUtcOffset() {
  const long offset = platform::LocalStandardOffsetSeconds();
  // Division and remainder both truncate toward zero, so -12600 seconds gives -3 hours and -30
  // minutes.
  return {static_cast<std::int32_t>(offset / 3600),
          static_cast<std::int32_t>((offset % 3600) / 60)};
}

void TakeDisplayedField(std::string_view field, HeaderKind kind, UtcOffset offset,
                        DisplayTexts& texts) {
  switch (kind) {
    case HeaderKind::FromHeader:
      texts.sender = DecodeHeaderText(field);
      break;
    case HeaderKind::ToHeader:
      texts.recipient = DecodeHeaderText(field);
      break;
    case HeaderKind::SubjectHeader:
      texts.subject = DecodeHeaderText(field);
      break;
    case HeaderKind::DateHeader:
      // Unlike the other texts, a date is not unfolded: continuation lines are cut off, and the
      // field name is passed along.
      texts.date = NormaliseDate(FirstLineOfField(field), offset.hours, offset.minutes);
      break;
    // Other kinds leave `texts` untouched, so callers need not filter fields first.
    default:
      break;
  }
}

DisplayTexts DisplayTextsOf(std::string_view headerFields, UtcOffset offset) {
  // A text whose field is absent stays empty.
  DisplayTexts texts;
  ForEachHeaderField(headerFields, [&](std::string_view field) {
    TakeDisplayedField(field, ClassifyHeaderLine(field), offset, texts);
  });
  return texts;
}

}  // namespace vantrel
