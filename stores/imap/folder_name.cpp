// IMAP's modified UTF-7 for folder names (RFC 3501, 5.1.3): printable ASCII stands for
// itself ("&" as "&-"); everything else is UTF-16 in base64 with "," for "/", between "&"
// and "-".
#include <cstdint>
#include <string>

#include "imap_session.h"
#include "utf8.h"

namespace vantrel::imap {

namespace {

// A character's position is its six-bit value: the encoder indexes the array and the decoder
// searches it.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

// The code points of UTF-8 text; a broken byte stands for itself (as Latin-1).
std::u32string CodePoints(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the number of continuation bytes, and 0x3F >> extra strips its marker
    // bits. For 0xC3 0xBC, extra is 1, the mask 0x1F leaves 3, and the next byte makes that 0xFC.
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = i + extra < utf8.size() || extra == 0;
    for (int k = 1; ok && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      ok = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!ok) {
      out += c;
      ++i;
      continue;
    }
    out += cp;
    i += extra + 1;
  }
  return out;
}

// At most 4 bits are left over when a unit is added, so 32 bits are enough. U+00FC gives 000000,
// 001111 and a rest of 1100, which line up as "A", "P" and, filled with zeros to 110000, "w":
// "APw" without "=" padding.
void FlushBase64(std::string& out, const std::u16string& units) {
  std::uint32_t bits = 0;
  int count = 0;
  for (char16_t unit : units) {
    bits = (bits << 16) | unit;
    count += 16;
    while (count >= 6) {
      count -= 6;
      out += kAlphabet[(bits >> count) & 0x3F];
    }
  }
  if (count > 0) out += kAlphabet[(bits << (6 - count)) & 0x3F];
}

}  // namespace

std::string FolderNameToWire(const std::string& utf8) {
  std::string out;
  std::u16string pending;
  for (char32_t cp : CodePoints(utf8)) {
    if (cp >= 0x20 && cp <= 0x7E) {
      // Units are collected so that neighbouring characters share one "&...-" run; it must be
      // closed before a plain character is written.
      if (!pending.empty()) {
        out += '&';
        FlushBase64(out, pending);
        out += '-';
        pending.clear();
      }
      out += cp == '&' ? std::string("&-") : std::string(1, static_cast<char>(cp));
      continue;
    }
    if (cp >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600, which splits into 0xD83D and 0xDE00.
      pending += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      pending += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      pending += static_cast<char16_t>(cp);
    }
  }
  if (!pending.empty()) {
    out += '&';
    FlushBase64(out, pending);
    out += '-';
  }
  return out;
}

std::string FolderNameFromWire(const std::string& wire) {
  std::string out;
  for (std::size_t i = 0; i < wire.size(); ++i) {
    if (wire[i] != '&') {
      out += wire[i];
      continue;
    }
    const std::size_t end = wire.find('-', i + 1);
    if (end == std::string::npos) {
      out += wire.substr(i);  // not modified UTF-7 after all: kept as it stands
      break;
    }
    if (end == i + 1) {
      out += '&';
      i = end;
      continue;
    }
    std::uint32_t bits = 0;
    int count = 0;
    char16_t high = 0;
    for (std::size_t k = i + 1; k < end; ++k) {
      // The length 64 keeps the terminating NUL of the array out of the search.
      const char* at = std::char_traits<char>::find(kAlphabet, 64, wire[k]);
      if (at == nullptr) continue;
      bits = (bits << 6) | static_cast<std::uint32_t>(at - kAlphabet);
      count += 6;
      // A unit is ready once 16 bits are in: "APw" brings 18, so 0x00FC is taken and the 2 filling
      // bits left at "-" are dropped.
      if (count < 16) continue;
      count -= 16;
      const auto unit = static_cast<char16_t>((bits >> count) & 0xFFFF);
      // The first half of a surrogate pair is held back, since UTF-8 needs the whole code point.
      if (unit >= 0xD800 && unit < 0xDC00) {
        high = unit;
      } else if (unit >= 0xDC00 && unit < 0xE000 && high != 0) {
        AppendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        high = 0;
      } else {
        AppendUtf8(out, unit);
      }
    }
    i = end;
  }
  return out;
}

}  // namespace vantrel::imap
