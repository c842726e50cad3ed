#include "charset.h"

#include <algorithm>
#include <array>
#include <string>

#include "ascii_text.h"
#include "utf8.h"
#include "windows1252.h"

namespace vantrel {
namespace {

// Names of US-ASCII, ISO-8859-1 and windows-1252 in the IANA registry and as mailers write
// them, lower case.
constexpr std::array<std::string_view, 27> kWindows1252Names = {
    "us-ascii",         "ascii",           "us",
    "ansi_x3.4-1968",   "ansi_x3.4-1986",  "iso646-us",
    "iso_646.irv:1991", "ibm367",          "cp367",
    "csascii",          "iso-8859-1",      "iso8859-1",
    "iso_8859-1",       "iso_8859-1:1987", "iso-ir-100",
    "latin1",           "latin-1",         "l1",
    "ibm819",           "cp819",           "csisolatin1",
    "8859-1",           "windows-1252",    "cp1252",
    "x-cp1252",         "cswindows1252",   "iso88591"};

// MIME names that the platform converters lack, with the name of the charset they stand for.
struct CharsetAlias {
  std::string_view MimeName;
  std::string_view ConverterName;
};
constexpr std::array<CharsetAlias, 2> kAliases = {{
    {"ks_c_5601-1987", "CP949"},  // what Outlook writes for Korean
    {"x-sjis", "SHIFT_JIS"},
}};

constexpr std::size_t kLongestCharsetName = 64;

bool IsPlausibleCharsetName(std::string_view name) {
  if (name.empty() || name.size() > kLongestCharsetName) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
           c == ':' || c == '+' || c == '(' || c == ')';
  });
}

}  // namespace

std::optional<std::string> ConvertToUtf8(std::string_view charset, std::string_view bytes) {
  const std::string name = AsciiLowerCopy(charset);
  if (name == "utf-8" || name == "utf8") return RepairUtf8(bytes);
  if (std::find(kWindows1252Names.begin(), kWindows1252Names.end(), name) !=
      kWindows1252Names.end()) {
    return Windows1252ToUtf8(bytes);
  }
  if (!IsPlausibleCharsetName(name)) return std::nullopt;
  std::string_view converterName = name;
  for (const CharsetAlias& alias : kAliases) {
    if (name == alias.MimeName) converterName = alias.ConverterName;
  }
  // A converter may pass on what it takes for UTF-8 of its own (glibc takes "UTF+8" for
  // UTF-8 and lets five-byte sequences through): its output is checked like any UTF-8.
  std::optional<std::string> converted = PlatformConvertToUtf8(converterName, bytes);
  if (converted) converted = RepairUtf8(*converted);
  return converted;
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
