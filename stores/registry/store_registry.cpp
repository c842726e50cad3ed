#include "store_registry.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "eml_folder.h"
#include "maildir.h"
#include "mbox_file.h"
#include "mh_folder.h"

namespace vantrel::stores {

namespace {

// Where a kind is found: by an address's scheme, or in a folder or a file that holds it.
enum class FoundBy { Scheme, Folder, File };

struct KindLine {
  StoreKind kind;
  const char* name;
  FoundBy foundBy;
  // Scheme: the schemes of its addresses ("imaps imap"); Folder or File: whether the path
  // holds one, tried in the table's order.
  const char* schemes;
  bool (*holds)(const std::string& path);
  std::unique_ptr<Store> (*open)(const std::string& addressOrPath);
  // Entries of its folder that are its own, or nullptr for none.
  bool (*ownEntry)(const std::string& name);
  // What it tells of a folder it does not take (whole), or nullptr for nothing.
  std::string (*passedOver)(const std::string& folder);
};

template <typename Kind>
std::unique_ptr<Store> Open(const std::string& path) {
  return std::make_unique<Kind>(path);
}

// clang-format off
const std::vector<KindLine>& Kinds() {
  static const std::vector<KindLine> kinds{
      {StoreKind::Maildir, "maildir", FoundBy::Folder, "", IsMaildir, Open<Maildir>, IsMaildirPart, PassedOverInMaildir},
      {StoreKind::Mh, "mh", FoundBy::Folder, "", IsMhFolder, Open<MhFolder>, IsMhPart, nullptr},
      {StoreKind::EmlFolder, "eml", FoundBy::Folder, "", IsEmlFolder, Open<EmlFolder>, IsEmlName, PassedOverInEmlFolder},
      {StoreKind::MboxFile, "mbox", FoundBy::File, "", IsMboxFile, Open<MboxFile>, nullptr, nullptr},
  };
  return kinds;
}
// clang-format on

const KindLine* LineOf(StoreKind kind) {
  for (const KindLine& line : Kinds())
    if (line.kind == kind) return &line;
  return nullptr;
}

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The line whose scheme begins `text` ("IMAPS://" too: a scheme has no letter case).
const KindLine* LineOfAddress(std::string_view text) {
  const std::size_t colon = text.find("://");
  if (colon == std::string_view::npos) return nullptr;
  const std::string_view scheme = text.substr(0, colon);
  for (const KindLine& line : Kinds()) {
    if (line.foundBy != FoundBy::Scheme) continue;
    std::string_view schemes(line.schemes);
    while (!schemes.empty()) {
      const std::size_t space = std::min(schemes.find(' '), schemes.size());
      if (SameLetters(schemes.substr(0, space), scheme)) return &line;
      schemes.remove_prefix(std::min(space + 1, schemes.size()));
    }
  }
  return nullptr;
}

const KindLine* LineOfPath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (ec) return nullptr;
  const bool folder = std::filesystem::is_directory(status);
  const bool file = std::filesystem::is_regular_file(status);
  for (const KindLine& line : Kinds()) {
    const bool where = line.foundBy == FoundBy::Folder ? folder
                       : line.foundBy == FoundBy::File ? file
                                                       : false;
    if (where && line.holds(path)) return &line;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<Store> OpenStore(const std::string& addressOrPath) {
  const KindLine* line = LineOfAddress(addressOrPath);
  if (line == nullptr) line = LineOfPath(addressOrPath);
  return line != nullptr ? line->open(addressOrPath) : nullptr;
}

std::optional<StoreKind> KindOfStore(const std::string& path) {
  if (LineOfAddress(path) != nullptr) return std::nullopt;
  const KindLine* line = LineOfPath(path);
  return line != nullptr ? std::optional<StoreKind>(line->kind) : std::nullopt;
}

bool HoldsFolderStore(const std::string& path) {
  const std::optional<StoreKind> kind = KindOfStore(path);
  return kind && LineOf(*kind)->foundBy == FoundBy::Folder;
}

const char* StoreKindName(StoreKind kind) {
  const KindLine* line = LineOf(kind);
  return line != nullptr ? line->name : "";
}

bool IsStorePart(StoreKind kind, const std::string& name) {
  const KindLine* line = LineOf(kind);
  return line != nullptr && line->ownEntry != nullptr && line->ownEntry(name);
}

std::string PassedOverInFolder(const std::string& folder) {
  for (const KindLine& line : Kinds()) {
    if (line.passedOver == nullptr) continue;
    std::string told = line.passedOver(folder);
    if (!told.empty()) return told;
  }
  return "";
}

}  // namespace vantrel::stores
