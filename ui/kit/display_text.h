// Every text the engine hands to the window (header texts, file names, messages, paths) is
// UTF-8; the window shows it as such.
#pragma once

#include <string_view>

#include <QString>

namespace vantrel::kit {

// Bytes that are no valid UTF-8 show as U+FFFD; nothing is dropped silently, so the user
// still sees that something stood there.
QString FromUtf8(std::string_view bytes);

}  // namespace vantrel::kit
