// The engine's single-byte texts are windows-1252; front ends show or print them as Unicode.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// windows-1252 to UTF-8. Every byte maps to one character: 0x80..0x9F by the code page's
// table (0x80 is the euro sign), the five positions the table leaves free to the C1 control
// of the same number, every other byte to the Latin-1 character of the same number.
std::string Windows1252ToUtf8(std::string_view text);
// The same for one byte, appended to `out`.
void AppendWindows1252Byte(std::string& out, char byte);

}  // namespace vantrel
