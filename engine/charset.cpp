#include "charset.h"

#include <algorithm>
#include <array>
#include <string>

#include "ascii_text.h"
#include "charset_labels.h"
#include "utf8.h"
#include "windows1252.h"

namespace vantrel {
namespace {

// Names of US-ASCII and ISO-8859-1 in the IANA registry that the encoding standard does not
// list, read as windows-1252 like the ones it lists.
constexpr std::array<std::string_view, 10> kMoreWindows1252Names = {
    "us",    "ansi_x3.4-1986", "iso646-us", "iso_646.irv:1991", "ibm367",
    "cp367", "csascii",        "latin-1",   "8859-1",           "cswindows1252"};

constexpr std::size_t kLongestCharsetName = 64;

bool IsPlausibleCharsetName(std::string_view name) {
  if (name.empty() || name.size() > kLongestCharsetName) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
           c == ':' || c == '+' || c == '(' || c == ')';
  });
}

std::string UserDefinedToUtf8(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    AppendUtf8(out, byte < 0x80 ? char32_t{byte} : char32_t{0xF780} + (byte - 0x80));
  }
  return out;
}

std::optional<std::string> DecodeBy(const EncodingDecoder& decoder, std::string_view bytes) {
  switch (decoder.By) {
    case DecodedBy::Utf8:
      return RepairUtf8(bytes);
    case DecodedBy::Windows1252:
      return Windows1252ToUtf8(bytes);
    case DecodedBy::Replacement:
      // Labels of encodings that can hide markup: one replacement character for all.
      return bytes.empty() ? std::string() : std::string(kReplacementCharacter);
    case DecodedBy::UserDefined:
      return UserDefinedToUtf8(bytes);
    case DecodedBy::Converter:
      break;
  }
  // A converter may pass on what it takes for UTF-8 of its own (glibc takes "UTF+8" for
  // UTF-8 and lets five-byte sequences through): its output is checked like any UTF-8.
  std::optional<std::string> converted = PlatformConvertToUtf8(decoder.ConverterName, bytes);
  if (converted) converted = RepairUtf8(*converted);
  return converted;
}

}  // namespace

std::optional<std::string> ConvertToUtf8(std::string_view charset, std::string_view bytes) {
  const std::string name = AsciiLowerCopy(TrimmedBlanks(charset));
  if (const std::optional<std::string_view> encoding = EncodingOfLabel(name)) {
    return DecodeBy(DecoderOf(*encoding), bytes);
  }
  if (std::find(kMoreWindows1252Names.begin(), kMoreWindows1252Names.end(), name) !=
      kMoreWindows1252Names.end()) {
    return Windows1252ToUtf8(bytes);
  }
  if (!IsPlausibleCharsetName(name)) return std::nullopt;
  return DecodeBy({DecodedBy::Converter, name}, bytes);
}

std::string RawHeaderBytesToUtf8(std::string_view bytes) {
  // An ill-formed stretch is a lead byte that begins no well-formed sequence here and
  // continuation bytes, which never begin one: reading the whole stretch as windows-1252 is
  // reading each byte that is no UTF-8 alone.
  return ReplaceIllFormedUtf8(bytes, [](std::string& out, std::string_view illFormed) {
    for (const char byte : illFormed) AppendWindows1252Byte(out, byte);
  });
}

}  // namespace vantrel
