// The window shows the engine's single-byte texts as windows-1252.
#pragma once

#include <string_view>

#include <QString>

namespace vantrel::kit {

// Every byte maps to one character: 0x80..0x9F by the windows-1252 table (0x80 is the euro
// sign), the five positions that table leaves free to the C1 control of the same number,
// and every other byte to the Latin-1 character of the same number.
QString FromWindows1252(std::string_view bytes);

// Texts that can carry a path of this platform (message texts, titles, folders): shown as
// UTF-8 when they are valid UTF-8 with at least one non-ASCII sequence, as windows-1252
// otherwise.
QString FromPathBearingText(std::string_view bytes);

}  // namespace vantrel::kit
