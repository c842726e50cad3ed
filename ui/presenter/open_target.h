// What a path the window is given to open is: a folder that keeps a file per message (a
// Maildir or an MH folder), a folder that is none, or anything else, which the mail file's
// run takes and tells about (a missing path, a file that is no mbox file).
#pragma once

#include <string>

namespace vantrel {

enum class OpenAs { MailFile, FolderStore, FolderOfNoStore };

struct OpenTarget {
  OpenAs as = OpenAs::MailFile;
  // The path as given for a mail file; a folder's without a closing separator, so that its
  // name and the copy beside it (NAME.new) come out right.
  std::string path;
};

OpenTarget WhatToOpen(const std::string& path);
// Whether the open dialog takes the folder itself rather than entering it.
bool OpensAsFolderStore(const std::string& folder);
// The message for a folder that is no Maildir and no MH folder.
std::string NoStoreFolderText(const std::string& folder);

}  // namespace vantrel
