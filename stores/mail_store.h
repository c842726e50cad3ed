// What the kinds of store on this machine share: which kind a path holds, and the texts and
// tests about folders of mail that each kind's listing and the search for stores use.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_store.h"
#include "store.h"

namespace vantrel::stores {

// What a path holds: an mbox file (its first line a message separator), a Maildir (new/ with
// cur/ or tmp/ beside it), an MH folder (numbered message files, or its
// sequences or marks files); never by its name. Nothing for anything else.
std::optional<StoreKind> KindOfStore(const std::string& path);
std::unique_ptr<MailStore> OpenStore(const std::string& path);
// A Maildir or an MH folder; nothing for anything else.
std::unique_ptr<FolderStore> OpenFolderStore(const std::string& path);

// What a folder holds that looks like mail but is not taken as a store, and why, as a phrase
// that follows the folder's name ("its new/ holds no message ..."); "" when there is nothing
// to tell. A folder is one store: numbered MH messages beside a Maildir's cur/ and new/ are
// not walked, and this says so.
std::string PassedOverInFolder(const std::string& folder);

// Whether the first line of `file` is a header field's name and colon, as a message's is.
bool BeginsWithHeaderField(const std::string& file);

// Whether the message's file is no longer under its name: a mail program moved it (a Maildir
// message flagged or read is renamed, from new/ to cur/) or deleted it after the listing.
// Such a message is left for the next run, which finds it under its new name.
bool MessageGone(const StoredMessage& message);

// Names in a store folder that are the store's own (cur, new, tmp; MH's numbered files):
// a search for stores below a folder does not look into them for more.
bool IsStorePart(StoreKind kind, const std::string& name);

}  // namespace vantrel::stores
