/*
 * Keeps a list of the folders recognised as stores and answers questions about other paths from
 * it, looking at the disk again only when judging copies. VisitFolder fills the list, and the
 * other methods search it by normalised path. A walk must therefore visit a folder before asking
 * about its entries, and an outer store before the stores inside it.
 */
#include "store_tree.h"

#include <system_error>

#include "store_registry.h"

namespace vantrel::batch {

namespace fs = std::filesystem;

namespace {

// Turns both "/m/box/" and "/m/./box" into "/m/box", so that stored and asked paths compare equal.
// This works on the text alone, so symbolic links are not resolved.
fs::path Normal(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (!normal.has_filename()) normal = normal.parent_path();
  return normal;
}

bool IsInside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_relative(folder);
  // "/m/boxes" relative to "/m/box" is "../boxes", so a shared name prefix does not count as
  // inside.
  return !relative.empty() && *relative.begin() != "..";
}

// The files MH keeps beside its messages.
bool IsMhHelperName(const std::string& name) {
  return name == ".mh_sequences" || name == ".claws_mark" || name == ".claws_cache";
}

}  // namespace

std::optional<stores::StoreKind> StoreTree::VisitFolder(const fs::path& folder) {
  const std::optional<stores::StoreKind> kind = stores::KindOfStore(folder.string());
  if (kind && *kind != stores::StoreKind::MboxFile) {
    stores_.push_back({Normal(folder), *kind});
    return kind;
  }
  return std::nullopt;
}

const StoreTree::Store* StoreTree::Find(const fs::path& path) const {
  const fs::path normal = Normal(path);
  for (const Store& store : stores_)
    if (store.path == normal) return &store;
  return nullptr;
}

bool StoreTree::IsStoreEntry(const fs::path& entry) const {
  const Store* store = Find(Normal(entry).parent_path());
  if (store == nullptr) return false;
  const std::string name = entry.filename().string();
  return stores::IsStorePart(store->kind, name) ||
         (store->kind == stores::StoreKind::Mh && IsMhHelperName(name));
}

bool StoreTree::IsCopyOfAStore(const fs::path& folder) const {
  const fs::path normal = Normal(folder);
  const std::string name = normal.filename().string();
  if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".new") != 0) return false;
  const fs::path original = normal.parent_path() / name.substr(0, name.size() - 4);
  std::error_code ec;
  // The disk is asked too, because a walk may reach box.new before box has been visited.
  return Find(original) != nullptr ||
         (fs::is_directory(original, ec) && stores::KindOfStore(original.string()).has_value());
}

std::string StoreTree::CopyPathOf(const fs::path& store) const {
  const fs::path normal = Normal(store);
  // The outermost store around it, visited first.
  for (const Store& outer : stores_) {
    // The first match wins: with "/m/box" visited first, "/m/box/.Sent" goes to
    // "/m/box.new/.Sent".
    if (outer.path == normal || IsInside(normal, outer.path)) {
      fs::path copy = outer.path;
      copy += ".new";
      return outer.path == normal ? copy.string()
                                  : (copy / normal.lexically_relative(outer.path)).string();
    }
  }
  fs::path copy = normal;
  copy += ".new";
  return copy.string();
}

}  // namespace vantrel::batch
