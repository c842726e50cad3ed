/*
 * Swaps tabs and line ends byte by byte; multi-byte UTF-8 characters never contain them.
 */
#include "text_fields.h"

namespace vantrel::batch {

std::string TsvField(std::string_view utf8) {
  std::string out(utf8);
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

}  // namespace vantrel::batch
