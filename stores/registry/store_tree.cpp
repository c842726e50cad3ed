/*
 * Remembers the folder stores met on a walk and tells from that list which entries belong to a
 * store and where its copy goes. VisitFolder fills the list and the class's other methods read it,
 * so a store must be visited before its entries are asked about. Paths are compared as normalized
 * text, without resolving links, so callers must name a folder from the same base each time.
 */
#include "store_tree.h"

#include <algorithm>
#include <system_error>

#include "store_registry.h"

namespace vantrel::stores {

namespace fs = std::filesystem;

namespace {

// A trailing slash is dropped, as "a/b/" would otherwise not equal "a/b".
fs::path Normal(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (!normal.has_filename()) normal = normal.parent_path();
  return normal;
}

bool IsInside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

std::optional<StoreKind> StoreTree::VisitFolder(const fs::path& folder) {
  const std::optional<StoreKind> kind = KindOfStore(folder.string());
  if (kind && *kind != StoreKind::MboxFile) {
    stores_.push_back({Normal(folder), *kind});
    return kind;
  }
  return std::nullopt;
}

const StoreTree::Visited* StoreTree::Find(const fs::path& path) const {
  const fs::path normal = Normal(path);
  for (const Visited& store : stores_)
    if (store.path == normal) return &store;
  return nullptr;
}

bool StoreTree::IsStoreEntry(const fs::path& entry) const {
  const Visited* store = Find(Normal(entry).parent_path());
  if (store == nullptr) return false;
  const std::string name = entry.filename().string();
  return IsStorePart(store->kind, name);
}

bool StoreTree::IsCopyOfAStore(const fs::path& folder) const {
  const fs::path normal = Normal(folder);
  const std::string name = normal.filename().string();
  if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".new") != 0) return false;
  const fs::path original = normal.parent_path() / name.substr(0, name.size() - 4);
  std::error_code ec;
  // The original may not have been visited yet, so the disk is asked too.
  return Find(original) != nullptr ||
         (fs::is_directory(original, ec) && KindOfStore(original.string()).has_value());
}

std::string StoreTree::CopyPathOf(const fs::path& store) const {
  const fs::path normal = Normal(store);
  // The outermost store around it, visited first.
  for (const Visited& outer : stores_) {
    // The outer store must be visited first: then /m/A/.Sent goes to /m/A.new/.Sent. Visited
    // before /m/A, it would match itself and give /m/A/.Sent.new.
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

std::vector<std::string> SubfoldersOf(const Store& store) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(store.Path(), ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, so that an entry whose type cannot be read is skipped without ending the
    // walk.
    std::error_code typeError;
    const std::string name = it->path().filename().string();
    if (it->is_directory(typeError) && !IsStorePart(store.Kind(), name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string MaildirOfPart(const std::string& folder) {
  const fs::path path = Normal(folder);
  // Made absolute first, since a bare "cur" has no parent path to check.
  const fs::path store = fs::absolute(path).parent_path();
  if (!IsStorePart(StoreKind::Maildir, path.filename().string()) ||
      KindOfStore(store.string()) != StoreKind::Maildir)
    return "";
  return store.string();
}

}  // namespace vantrel::stores
