// A walked message put into a folder store's copy (NAME.new), and the copy's folders flushed
// once all its messages are in: the steps every run into a copy takes, whichever front end
// drives the walk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mail_store.h"

namespace vantrel::stores {

// Puts the message whose walk wrote `newFile` into the copy at `copyPath`: a changed one as
// its new file, which first takes the original's owner, mode and time and is flushed to the
// disk; an unchanged one as the original under a second name, `newFile` being dropped. For a
// changed message `bytesAfter` becomes the new file's size (it is left alone otherwise). On
// failure, with the reason in `problem`, the copy holds nothing of the message and `newFile`
// is gone.
bool PutWalkedIntoCopy(const FolderStore& store, const StoredMessage& message,
                       const std::string& copyPath, const std::string& newFile, bool changed,
                       std::int64_t& bytesAfter, std::string& problem);

// Flushes the folders of the copy that hold `messages`; one problem for each that failed.
std::vector<std::string> SyncCopyFolders(const std::string& copyPath,
                                         const std::vector<StoredMessage>& messages);

}  // namespace vantrel::stores
