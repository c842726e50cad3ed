#include "encoded_word.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "base64_line.h"
#include "header_kind.h"

namespace vantrel {
namespace {

constexpr std::string_view kIsoPrefix = "=?iso-8859-1";
constexpr std::string_view kWindowsPrefix = "=?windows-1252";
constexpr std::string_view kEndMarker = "?=";
constexpr char kUnknownCode = 'Z';
constexpr int kNoByte = -1;

enum class Charset { Iso88591, Windows1252 };

// The byte of a two-character Q code per charset: codes are capital hex only; 00-1F and 7F
// are left out everywhere, 80-A0 in ISO-8859-1, and in windows-1252 the codes it leaves
// unassigned (81, 8D, 8F, 90, 9D) and A0.
struct QCodeTables {
  std::array<std::int16_t, 256> Iso{};
  std::array<std::int16_t, 256> Windows{};
};

constexpr bool IsUnassignedInWindows1252(int value) {
  return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

constexpr QCodeTables MakeQCodeTables() {
  QCodeTables tables{};
  for (int value = 0; value < 256; ++value) {
    const bool printable = (value >= 0x20 && value <= 0x7E) || value >= 0xA1;
    const bool windowsOnly = value >= 0x80 && value <= 0x9F && !IsUnassignedInWindows1252(value);
    tables.Iso[value] = printable ? static_cast<std::int16_t>(value) : kNoByte;
    tables.Windows[value] = (printable || windowsOnly) ? static_cast<std::int16_t>(value) : kNoByte;
  }
  return tables;
}

constexpr QCodeTables kQCodes = MakeQCodeTables();

constexpr int CapitalHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return kNoByte;
}

// The byte of the code at the start of `code`, or kNoByte when it is not in the table.
int QCodeByte(std::string_view code, Charset charset) {
  if (code.size() < 2) return kNoByte;
  const int high = CapitalHexDigit(code[0]);
  const int low = CapitalHexDigit(code[1]);
  if (high == kNoByte || low == kNoByte) return kNoByte;
  const auto& table = charset == Charset::Iso88591 ? kQCodes.Iso : kQCodes.Windows;
  return table[high * 16 + low];
}

// Position of the first occurrence of the lower-case `needle`, letter case ignored.
std::size_t FindIgnoringCase(std::string_view text, std::string_view needle) {
  if (text.size() < needle.size()) return std::string_view::npos;
  for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < needle.size() && AsciiLower(text[at + i]) == needle[i]) ++i;
    if (i == needle.size()) return at;
  }
  return std::string_view::npos;
}

// `rest` is the text from the start of the encoded text to the end of the line: a group
// starts before the end marker but may reach into it, and the marker's "=" then stops the
// group; a group running past the end of the line is filled up with "=" the same way.
void AppendBase64Word(std::string_view rest, std::size_t encodedLength, std::string& out) {
  for (std::size_t at = 0; at < encodedLength; at += 4) {
    char group[4] = {'=', '=', '=', '='};
    for (std::size_t i = 0; i < 4 && at + i < rest.size(); ++i) group[i] = rest[at + i];
    std::uint8_t bytes[3];
    const std::int32_t produced = DecodeBase64Line(group, 4, bytes);
    for (std::int32_t i = 0; i < produced && bytes[i] != 0; ++i) {
      out.push_back(static_cast<char>(bytes[i]));
    }
  }
}

void AppendQuotedWord(std::string_view encoded, Charset charset, std::string& out) {
  for (std::size_t at = 0; at < encoded.size(); ++at) {
    const char c = encoded[at];
    if (c == '_') {
      out.push_back(' ');
    } else if (c == '=') {
      const int byte = QCodeByte(encoded.substr(at + 1), charset);
      if (byte == kNoByte) {
        out.push_back(kUnknownCode);
      } else {
        out.push_back(static_cast<char>(byte));
        at += 2;
      }
    } else {
      out.push_back(c);
    }
  }
}

void MaskControlBytes(std::string& text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) text[i] = '_';
  }
}

std::string DecodeOneWord(std::string_view text) {
  Charset charset = Charset::Iso88591;
  std::size_t prefixLength = kIsoPrefix.size();
  std::size_t wordStart = FindIgnoringCase(text, kIsoPrefix);
  if (wordStart == std::string_view::npos) {
    charset = Charset::Windows1252;
    prefixLength = kWindowsPrefix.size();
    wordStart = FindIgnoringCase(text, kWindowsPrefix);
  }
  std::string result;
  if (wordStart == std::string_view::npos) {
    result.assign(text);
    return result;
  }
  // The letter after the "?" following the charset name, then "?" and the encoded text.
  const std::size_t letterAt = wordStart + prefixLength + 1;
  const std::size_t encodedStart = letterAt + 2;
  const std::size_t encodedEnd =
      encodedStart <= text.size() ? text.find(kEndMarker, encodedStart) : std::string_view::npos;
  if (encodedEnd == std::string_view::npos) {
    result.assign(text);
    return result;
  }
  result.assign(text.substr(0, wordStart));
  const std::size_t decodedFrom = result.size();
  if (text[letterAt] == 'B') {
    AppendBase64Word(text.substr(encodedStart), encodedEnd - encodedStart, result);
  } else {
    AppendQuotedWord(text.substr(encodedStart, encodedEnd - encodedStart), charset, result);
  }
  MaskControlBytes(result, decodedFrom);
  result.append(text.substr(encodedEnd + kEndMarker.size()));
  return result;
}

void DropFinalLineFeed(std::string& text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
}

}  // namespace

std::string DecodeEncodedWords(std::string_view text) {
  std::string result = DecodeOneWord(text);
  DropFinalLineFeed(result);
  return result;
}

std::string DecodeHeaderText(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    text.remove_prefix(std::min(text.size(), colon + 2));
  }
  return DecodeEncodedWords(text);
}

}  // namespace vantrel
