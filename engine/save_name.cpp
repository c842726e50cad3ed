#include "save_name.h"

namespace vantrel {

namespace {

bool ForbiddenInFileName(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return true;
#ifdef _WIN32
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
      break;
  }
#endif
  return false;
}

// File systems take names of at most 255 bytes; a little is left for " (2)" and the like,
// which the batch tool adds to names that are taken.
constexpr std::size_t kMaxNameBytes = 200;
constexpr std::size_t kMaxKeptExtension = 20;

bool IsUtf8Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A name too long for a file system: its beginning, cut between characters, and its
// extension.
std::string Shortened(const std::string& name) {
  if (name.size() <= kMaxNameBytes) return name;
  std::string extension;
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxKeptExtension) {
    extension = name.substr(dot);
  }
  std::size_t cut = kMaxNameBytes - extension.size();
  while (cut > 0 && IsUtf8Continuation(name[cut])) --cut;
  return name.substr(0, cut) + extension;
}

}  // namespace

std::string ProposedSaveName(std::string_view attachmentName) {
  // Names written by Windows clients carry "\" even when read elsewhere: both count.
  const std::size_t lastSeparator = attachmentName.find_last_of("/\\");
  if (lastSeparator != std::string_view::npos) attachmentName.remove_prefix(lastSeparator + 1);
  std::string name(attachmentName);
  for (char& c : name) {
    if (ForbiddenInFileName(static_cast<unsigned char>(c))) c = '_';
  }
  if (name.empty() || name == "." || name == "..") return "attachment";
  return Shortened(name);
}

}  // namespace vantrel
