// Whether a Maildir is kept in step with an IMAP server by a sync tool (mbsync, offlineimap).
// Such a tool knows each local message by the UID in its name (",U=") or, with mbsync's
// AltMap, by its name in a map; what it saw at its last run is kept in state files, inside
// the Maildir (mbsync's .uidvalidity, and .mbsyncstate with "SyncState *") or in its own
// folder (~/.mbsync/, ~/.offlineimap/). At its next run a message whose UID has vanished is
// deleted on the server, and a message without a UID it knows is uploaded as a new one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantrel::stores {

struct MaildirSync {
  // "mbsync", "offlineimap", "mbsync or offlineimap" when only the names tell.
  std::string tool;
  // What told it, in the words of the notice: ",U= names", ".uidvalidity", "~/.mbsyncrc".
  std::vector<std::string> signs;
  // The folders below which the tool's configuration syncs every Maildir ("" where no
  // configuration names the Maildir).
  std::vector<std::string> folders;
};

// The sync tool that keeps `maildir`, by its files and names and by the tools' configuration
// in the home of the Maildir's owner; nothing for a Maildir no such tool keeps.
std::optional<MaildirSync> SyncOfMaildir(const std::string& maildir);

// The files a sync tool keeps inside a Maildir: its copy needs them, so that the tool finds
// the copy, once put in the folder's place, in the state it left the folder in.
const std::vector<const char*>& SyncStateFileNames();

// Whether `path` (a backup) lies where the tool looks for folders to sync: below the
// folders of its configuration, or, where none is known, beside the Maildir. A tool that
// creates folders on the server (mbsync's "Create Far") uploads a Maildir found there.
bool AmongSyncedFolders(const MaildirSync& sync, const std::string& maildir,
                        const std::string& path);

// "mbsync (its ,U= names, .uidvalidity)".
std::string SyncToolWithSigns(const MaildirSync& sync);

// What the tool's next sync does once the changed messages are in place (`would`: of a dry
// run): "its next sync uploads the changed messages, which replace the server's copies, and
// deletes the originals there".
std::string NextSyncText(bool would);

// Why no sync may run while the copy lies beside the folder: the tool may take it for a
// folder of its own (offlineimap does, and mbsync with "Create Far" where no state of the
// copy stops it) and upload every message in it to a new folder on the server.
std::string SyncBeforePlacingText(const std::string& copy);

}  // namespace vantrel::stores
