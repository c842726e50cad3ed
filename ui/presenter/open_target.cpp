/*
 * Sorts a path into mail file, folder store or folder of no store, and words the message for the
 * last. WhatToOpen brings a folder's path into one form before it asks the store registry about
 * it, so that later names are built from that form.
 */
#include "open_target.h"

#include <filesystem>
#include <system_error>

#include "store_registry.h"
#include "store_tree.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

// "Mail/", "Mail/." and "./Mail" name one folder; its copy is "Mail.new" beside it.
std::string FolderPath(const std::string& path) {
  std::error_code ec;
  fs::path folder = fs::absolute(path, ec);
  if (ec) folder = path;
  folder = folder.lexically_normal();
  // "Mail/" has an empty file name, so its parent, "Mail", is taken. A bare root has no relative
  // path and stays as it is.
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  return folder.string();
}

}  // namespace

OpenTarget WhatToOpen(const std::string& path) {
  std::error_code ec;
  // A missing path and one that cannot be examined are no directory either, so both go on
  // unchanged as a mail file.
  if (path.empty() || !fs::is_directory(path, ec)) return {OpenAs::MailFile, path};
  const std::string folder = FolderPath(path);
  return {stores::HoldsFolderStore(folder) ? OpenAs::FolderStore : OpenAs::FolderOfNoStore, folder};
}

bool OpensAsFolderStore(const std::string& folder) {
  return stores::HoldsFolderStore(folder);
}

std::string NoStoreFolderText(const std::string& folder) {
  std::string text = "The folder\n" + folder +
                     "\ncannot be processed.\n\nIt is no Maildir (a folder with cur and new in it) "
                     "and no MH folder (numbered message files), and no mail file.";
  const std::string maildir = stores::MaildirOfPart(folder);
  if (!maildir.empty())
    text += "\n\nIt is part of the Maildir\n" + maildir + "\nOpen that folder instead.";
  const std::string passedOver = stores::PassedOverInFolder(folder);
  if (!passedOver.empty()) text += "\n\nThe folder is " + passedOver + ".";
  return text;
}

}  // namespace vantrel
