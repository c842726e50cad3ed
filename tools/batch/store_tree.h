// The folder stores (Maildir, MH) met while looking for mail below a folder: which folders
// are stores, which of their entries are the store's own and hold no further mail, and where
// each store's copy (NAME.new) goes. Stores inside a store (Maildir++ subfolders, folders
// nested as directories) are copied inside the outermost one's copy, so that the copy is a
// whole tree of the same layout and nothing is added to the original tree.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mail_store.h"

namespace vantrel::batch {

class StoreTree {
 public:
  // The kind of store `folder` is; it is then remembered as one.
  std::optional<stores::StoreKind> VisitFolder(const std::filesystem::path& folder);
  // An entry of a store folder that belongs to the store (cur/, MH's numbered files and
  // marks): no mail file and no folder of further mail.
  bool IsStoreEntry(const std::filesystem::path& entry) const;
  // Whether `folder` was visited as a store.
  bool IsStore(const std::filesystem::path& folder) const { return Find(folder) != nullptr; }
  // A copy that an earlier run made of a store beside it (NAME.new).
  bool IsCopyOfAStore(const std::filesystem::path& folder) const;
  // Where the copy of a store visited goes.
  std::string CopyPathOf(const std::filesystem::path& store) const;

 private:
  struct Store {
    std::filesystem::path path;
    stores::StoreKind kind;
  };
  const Store* Find(const std::filesystem::path& path) const;
  std::vector<Store> stores_;
};

}  // namespace vantrel::batch
