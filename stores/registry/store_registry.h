// Every kind of store, one line each in one table (store_registry.cpp): an address opens its
// store by its scheme (imaps://), a path by what it holds, never by its name. A new kind is
// its own file (a class that implements Store) and one line of the table.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "store.h"

namespace vantrel::stores {

// The store at `addressOrPath`, of the kind its scheme or its contents give; nothing where no
// kind takes it (a missing path, a file that is no mbox file, a folder that is no store).
std::unique_ptr<Store> OpenStore(const std::string& addressOrPath);

// The kind of store a path holds (an mbox file, a Maildir, an MH folder, a folder of .eml
// files), by its contents; nothing for anything else, an address included.
std::optional<StoreKind> KindOfStore(const std::string& path);
// Whether the path holds a store that is a folder of its own entries (not one file walked
// whole): the window opens it as a folder, the search for stores does not look for mail
// files among its entries.
bool HoldsFolderStore(const std::string& path);

// The kind's name in records and reports: "mbox", "maildir", "mh", "eml", "imap".
const char* StoreKindName(StoreKind kind);

// Names in a store folder that are the store's own (cur, new, tmp; MH's numbered files and
// the files beside them; a folder's .eml messages): a search for stores below a folder does
// not look into them for more.
bool IsStorePart(StoreKind kind, const std::string& name);

// What a folder holds that looks like mail but is not taken as a store (or not all of it),
// and why, as a phrase that follows the folder's name ("not taken as a Maildir: ..."); ""
// when there is nothing to tell. A folder is one store: numbered MH messages beside a
// Maildir's cur/ and new/ are not walked, and this says so.
std::string PassedOverInFolder(const std::string& folder);

}  // namespace vantrel::stores
