#include "quoted_printable.h"

#include "ascii_text.h"

namespace vantrel {

bool DecodeQuotedPrintableLine(std::string_view text, std::string& out) {
  // Blanks at the end of an encoded line were added in transport; they are no data.
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  const bool soft = !text.empty() && text.back() == '=';
  if (soft) text.remove_suffix(1);
  AppendHexUnescaped(text, '=', out);
  return !soft;
}

}  // namespace vantrel
