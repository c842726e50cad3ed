#include "imap_run.h"

#include <filesystem>

#include "folder_list.h"
#include "folder_rewrite.h"

namespace vantrel::imap {

namespace {

namespace fs = std::filesystem;

// A folder name as a relative path below a local folder: its levels as folders, with no
// level that could climb out ("..") or hide (a leading dot) and no control character.
fs::path LocalPathOf(const std::string& folder) {
  fs::path out;
  std::size_t start = 0;
  while (start <= folder.size()) {
    std::size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    std::string level = folder.substr(start, end - start);
    for (char& c : level) {
      if (static_cast<unsigned char>(c) < 0x20 || c == '\\') c = '_';
    }
    if (level.empty() || level.front() == '.') level.insert(0, "_");
    out /= level;
    start = end + 1;
  }
  return out;
}

std::string FolderLabel(const ImapAddress& address, const std::string& folder) {
  ImapAddress one = address;
  one.folder = folder;
  one.withSubfolders = false;
  return DisplayName(one);
}

}  // namespace

std::vector<FolderResult> RunImapAddress(const ImapAddress& address,
                                         const ImapRunOptions& options) {
  std::vector<FolderResult> results;
  const std::string label = DisplayName(address);
  ImapSession session;
  std::string error;
  if (!session.Connect(address, options.connect, error)) {
    options.say(label + ": " + error);
    FolderResult failed;
    failed.label = label;
    failed.statusText = "not connected";
    results.push_back(failed);
    return results;
  }
  std::vector<std::string> folders{address.folder};
  if (address.withSubfolders) {
    folders.clear();
    if (!session.ListFolders(address.folder, folders, error) || folders.empty()) {
      options.say(label + ": " + (error.empty() ? "no such folder" : error));
      FolderResult failed;
      failed.label = label;
      failed.statusText = "not found";
      results.push_back(failed);
      return results;
    }
  }
  const fs::path account = LocalPathOf(address.user + "@" + address.host);
  for (const std::string& folder : folders) {
    const std::string folderLabel = FolderLabel(address, folder);
    if (options.listOnly) {
      results.push_back(ListFolder(session, folderLabel, folder, options));
      continue;
    }
    FolderPlace place;
    place.label = folderLabel;
    place.folder = folder;
    fs::path backup =
        fs::path(options.backupRoot) / LocalPathOf(address.host) / LocalPathOf(folder);
    backup += ".mbox";
    place.backupPath = backup.string();
    if (!options.detachRoot.empty())
      place.detachFolder = (fs::path(options.detachRoot) / account / LocalPathOf(folder)).string();
    results.push_back(RewriteFolder(session, place, options));
    if (results.back().statusText == "stopped") break;  // the connection is no longer sound
  }
  session.Logout();
  return results;
}

}  // namespace vantrel::imap
