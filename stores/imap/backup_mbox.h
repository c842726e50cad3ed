// The local backup of the server's originals: an mbox file (mboxrd: a line that begins
// with ">"s and "From " gets one ">" more, so that the exact bytes come back by taking it
// away), each message flushed to the disk before the server is changed.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::imap {

// Appends `message` as one more message and flushes file and folder. Its separator line
// carries `internalDate` (IMAP's "dd-Mon-yyyy hh:mm:ss +zzzz", in UTC), or the time of the
// backup where that does not read. False with the reason.
bool AppendToBackup(const std::string& path, std::string_view message,
                    const std::string& internalDate, std::string& error);

// The messages of a backup mbox with the escaping taken away (for tests and for undoing).
std::string MboxrdEscaped(std::string_view message);

// Creates the folders of `path`'s parent; false with the reason.
bool MakeParentFolders(const std::string& path, std::string& error);

// Flushes a file (or folder) to the disk.
bool SyncPath(const std::string& path);

}  // namespace vantrel::imap
