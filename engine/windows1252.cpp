/*
 * Converts text byte by byte: the table or the byte itself gives the code point, which AppendUtf8
 * adds to the output.
 */
#include "windows1252.h"

#include <cstdint>

#include "utf8.h"

namespace vantrel {

namespace {

constexpr std::uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

}  // namespace

void AppendWindows1252Byte(std::string& out, char c) {
  // Where char is signed, 0x80 would be negative and miss the table; unsigned, it picks entry 0,
  // 0x20AC.
  const auto byte = static_cast<unsigned char>(c);
  AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte);
}

std::string Windows1252ToUtf8(std::string_view text) {
  std::string out;
  // Enough for pure ASCII only; other characters take two or three bytes, so the string may still
  // grow.
  out.reserve(text.size());
  for (char c : text) AppendWindows1252Byte(out, c);
  return out;
}

}  // namespace vantrel
