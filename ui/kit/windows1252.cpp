/*
 * Decodes bytes to QString as Windows-1252, or as UTF-8 first where a text may carry a path.
 */
#include "windows1252.h"

#include <QStringDecoder>

namespace vantrel::kit {

namespace {

// Indexed by byte - 0x80: byte 0x93 is entry 19, U+201C. The five bytes without a character in the
// code page keep their own number, so no byte is lost.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

bool IsAscii(std::string_view bytes) {
  for (const char c : bytes) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

QString FromWindows1252(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text.append(QChar(byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80]
                                                   : static_cast<char16_t>(byte)));
  }
  return text;
}

QString FromPathBearingText(std::string_view bytes) {
  if (IsAscii(bytes)) return FromWindows1252(bytes);
  // Stateless makes a sequence cut off at the end an error instead of waiting for more input. A
  // lone 0xE9 thus fails as UTF-8 and is decoded below as U+00E9.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!utf8.hasError()) return text;
  return FromWindows1252(bytes);
}

}  // namespace vantrel::kit
