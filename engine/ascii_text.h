// The engine's small text helpers. Only ASCII letters fold: a byte above 0x7F (a Latin-1
// capital, a piece of UTF-8) is never a letter here, so it can match no keyword.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

// A blank or a tab: what begins a header's continuation line, and pads values.
inline bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

inline bool IsAllBlanks(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsBlank);
}

// `text` without the blanks and tabs around it.
inline std::string_view TrimmedBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

inline std::string AsciiLowerCopy(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
  return lower;
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

// The first place of `needle` in `haystack` from `from` on, letter case ignored; npos when
// it does not occur.
inline std::size_t FindIgnoringCase(std::string_view haystack, std::string_view needle,
                                    std::size_t from = 0) {
  if (needle.size() > haystack.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    if (EqualsIgnoringAsciiCase(haystack.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

inline bool ContainsIgnoringCase(std::string_view haystack, std::string_view needle) {
  return FindIgnoringCase(haystack, needle) != std::string_view::npos;
}

// The value of a hex digit in either case, -1 for any other character.
inline int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = AsciiLower(c);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// `text` with each `escape` followed by two hex digits (either case) made the byte they
// name, appended to `out`; an escape without two hex digits after it stays as it is.
inline void AppendHexUnescaped(std::string_view text, char escape, std::string& out) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == escape && at + 2 < text.size() && HexDigitValue(text[at + 1]) >= 0 &&
        HexDigitValue(text[at + 2]) >= 0) {
      out += static_cast<char>(HexDigitValue(text[at + 1]) * 16 + HexDigitValue(text[at + 2]));
      at += 2;
    } else {
      out += text[at];
    }
  }
}

// `text` appended to `out` with every byte but ASCII letters, digits, "-._" and those of
// `alsoPlain` written as "%" and two upper-case hex digits (file URLs, RFC 2231 values).
inline void AppendPercentEncoded(std::string_view text, std::string_view alsoPlain,
                                 std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                       alsoPlain.find(c) != std::string_view::npos;
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
}

}  // namespace vantrel
