// The texts the window shows for a message (date, sender, recipient, subject), from its
// header fields alone, by the engine's rules (display_texts.h).
#pragma once

#include <string_view>

#include "display_texts.h"

namespace vantrel::imap {

using MessageDisplay = DisplayTexts;

MessageDisplay DisplayOf(std::string_view headerFields);

}  // namespace vantrel::imap
