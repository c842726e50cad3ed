#include "save_name.h"

#include <utility>

namespace vantrel {

namespace {

bool ForbiddenInFileName(unsigned char c) {
#ifdef _WIN32
  return ForbiddenOnWindows(c);
#else
  return c < 0x20 || c == 0x7F;
#endif
}

// File systems take names of at most 255 bytes; a little is left for " (2)" and the like,
// which the batch tool adds to names that are taken.
constexpr std::size_t kMaxNameBytes = 200;
constexpr std::size_t kMaxKeptExtension = 20;

bool IsUtf8Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

bool ForbiddenOnWindows(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return false;
  }
}

std::string ShortenedName(const std::string& name, bool keepExtension) {
  if (name.size() <= kMaxNameBytes) return name;
  std::string extension;
  const std::size_t dot = name.rfind('.');
  if (keepExtension && dot != std::string::npos && dot > 0 &&
      name.size() - dot <= kMaxKeptExtension) {
    extension = name.substr(dot);
  }
  std::size_t cut = kMaxNameBytes - extension.size();
  while (cut > 0 && IsUtf8Continuation(name[cut])) --cut;
  return name.substr(0, cut) + extension;
}

namespace {

// One pass: the controls of `text` taken out.
std::string BidiControlsTakenOut(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = [&](std::size_t k) {
      return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
    };
    // U+061C; U+200E, U+200F; U+202A to U+202E; U+2066 to U+2069.
    const bool arabicMark = byte(0) == 0xD8 && byte(1) == 0x9C;
    const bool general =
        byte(0) == 0xE2 && ((byte(1) == 0x80 && (byte(2) == 0x8E || byte(2) == 0x8F ||
                                                 (byte(2) >= 0xAA && byte(2) <= 0xAE))) ||
                            (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9));
    if (arabicMark || general) {
      i += arabicMark ? 2 : 3;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

}  // namespace

std::string WithoutBidiControls(std::string_view text) {
  // Bytes that are no UTF-8 around a control taken out may make one: "\xE2" U+061C "\x80\xAE"
  // leaves U+202E. Taken out again until none is left (each pass makes the text shorter).
  std::string out = BidiControlsTakenOut(text);
  for (std::string again; (again = BidiControlsTakenOut(out)).size() != out.size();)
    out = std::move(again);
  return out;
}

std::string ProposedSaveName(std::string_view attachmentName) {
  // Names written by Windows clients carry "\" even when read elsewhere: both count.
  const std::size_t lastSeparator = attachmentName.find_last_of("/\\");
  if (lastSeparator != std::string_view::npos) attachmentName.remove_prefix(lastSeparator + 1);
  std::string name = WithoutBidiControls(attachmentName);
  for (char& c : name) {
    if (ForbiddenInFileName(static_cast<unsigned char>(c))) c = '_';
  }
  if (name.empty() || name == "." || name == "..") return "attachment";
  return ShortenedName(name, true);
}

}  // namespace vantrel
