/*
 * Decodes by explicit length, so the bytes need no terminating NUL.
 */
#include "display_text.h"

namespace vantrel::kit {

QString FromUtf8(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace vantrel::kit
