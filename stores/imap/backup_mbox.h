// The local backup of the server's originals: an mbox file, each message flushed to the
// disk before the server is changed. It is mboxrd: each message follows a separator line
// "From vantrel-backup DATE", each of its lines that begins with "From ", after any number of
// ">" (none too), gets one ">" more, and an empty line ends it. An mboxrd reader gives back
// each message's lines; ReadBackup gives back its exact bytes: the empty line is taken away,
// and a message whose last line had no line end gets one added before it, which its
// separator tells by the sender "vantrel-backup-no-final-newline".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::imap {

// Appends `message` as one more message and flushes the file, and its folder when the file
// is new. Its separator line carries `internalDate` (IMAP's "dd-Mon-yyyy hh:mm:ss +zzzz", in
// UTC), or the time of the backup where that does not read. False with the reason.
bool AppendToBackup(const std::string& path, std::string_view message,
                    const std::string& internalDate, std::string& error);

// The message with mboxrd's escaping: one ">" more before each line that is "From " after
// none or more ">". Reading takes one away from each such line that begins with ">".
std::string MboxrdEscaped(std::string_view message);

// The messages of a backup mbox, each exactly as it was appended.
std::vector<std::string> ReadBackup(std::string_view mbox);

// Creates the folders of `path`'s parent; false with the reason.
bool MakeParentFolders(const std::string& path, std::string& error);

// Flushes a file (or folder) to the disk.
bool SyncPath(const std::string& path);

}  // namespace vantrel::imap
