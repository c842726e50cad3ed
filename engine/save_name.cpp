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
  return name;
}

}  // namespace vantrel
