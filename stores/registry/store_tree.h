// The store tree of a folder, as both front ends find it: the folder stores (Maildir, MH, a
// folder of .eml files) met while looking for mail below a folder, which of their entries
// are the store's own and hold no further mail, where each store's copy (NAME.new) goes, and
// the folders of more mail inside a store. Stores inside a store (Maildir++ subfolders,
// folders nested as directories) are copied inside the outermost one's copy, so that the
// copy is a whole tree of the same layout and nothing is added to the original tree.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store.h"

namespace vantrel::stores {

class StoreTree {
 public:
  // The kind of store `folder` is; it is then remembered as one.
  std::optional<StoreKind> VisitFolder(const std::filesystem::path& folder);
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
  struct Visited {
    std::filesystem::path path;
    StoreKind kind;
  };
  const Visited* Find(const std::filesystem::path& path) const;
  std::vector<Visited> stores_;
};

// The folders inside the store that are none of its own entries: folders of more mail
// (Maildir++ .Sent, MH subfolders), by name, which a walk of the store alone does not reach.
std::vector<std::string> SubfoldersOf(const Store& store);

// The Maildir whose cur/, new/ or tmp/ `folder` is (given for the Maildir); "" otherwise.
std::string MaildirOfPart(const std::string& folder);

}  // namespace vantrel::stores
