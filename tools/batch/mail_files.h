// Which files a run processes: the mail files given, and every mail file below a folder
// given. A file is a mail file by its first line, never by its name.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "backup_place.h"
#include "mail_store.h"

namespace vantrel::batch {

struct MailFileEntry {
  std::string path;        // the file to open: the PATH given, or below it
  std::string relative;    // its path below the folder given; a file given: its file name
  std::string baseFolder;  // the folder that holds the PATH given
  std::string fromBase;    // its path below baseFolder: the layout of the backup folder
  stores::StoreKind kind = stores::StoreKind::MboxFile;
  std::string copyPath;  // a folder store: where its copy (NAME.new) goes
};

struct FoundMailFiles {
  std::vector<MailFileEntry> files;
  bool folderGiven = false;  // a PATH was a folder: each file then gets its own output folder
  std::vector<std::string> foldersWithoutMail;
  // Folders that look like mail but were not taken as stores (or not whole), with the reason.
  std::vector<std::pair<std::string, std::string>> passedOver;
};

// One key for a file or folder however its path is spelled (links and ".." resolved).
std::string FileKey(const std::string& path);

// True when the file's first line (at most about a thousand bytes) opens an mbox file.
bool StartsWithMessageSeparator(const std::string& path);

// The files of `paths` in the order given, each folder's mail files and folder stores
// (Maildir, MH, found by what they hold) sorted by path. Files
// named in `paths` are taken as they are (the run says why one cannot be processed); below
// a folder, links, the index and helper files, ".new" files, backup folders and the folders
// in `ownFolders` (where this run writes) are skipped. A file reached twice is taken once.
FoundMailFiles FindMailFiles(const std::vector<std::string>& paths,
                             const std::vector<std::string>& ownFolders);

using backup::kBackupFolderPrefix;
using backup::TodaysBackupFolderName;

}  // namespace vantrel::batch
