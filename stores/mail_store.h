// What the kinds of store on this machine share in telling their messages: the interface
// (store.h), the file kinds' common part (file_store.h), and tests on message files. Which
// kind a path holds, and opening it, is the registry's (stores/registry).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_store.h"
#include "store.h"

namespace vantrel::stores {

// Whether the first line of `file` is a header field's name and colon, as a message's is.
bool BeginsWithHeaderField(const std::string& file);

// Whether the message's file is no longer under its name: a mail program moved it (a Maildir
// message flagged or read is renamed, from new/ to cur/) or deleted it after the listing.
// Such a message is left for the next run, which finds it under its new name.
bool MessageGone(const StoredMessage& message);

}  // namespace vantrel::stores
