/*
 * Turns the paths given into one list of mail files and folder stores, each with the names used to
 * place its output. A given file is entered untested, while a given folder is first tried as a
 * store itself and then walked by AddFolder, which gathers candidates, sorts them and tests the
 * plain files by content. One set of FileKey values spans all the paths, so the first path that
 * reaches a file decides its names. Each given folder has its own StoreTree, which must visit it
 * before the walk.
 */
#include "mail_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "body_lines.h"
#include "mbox_file.h"
#include "store_registry.h"
#include "store_tree.h"

namespace vantrel::batch {

namespace fs = std::filesystem;

namespace {

// Files a mail program keeps beside its mail files, and the new files of earlier runs.
bool IsHelperFileName(const fs::path& path) {
  // Lowered so that "Inbox.MSF" is skipped as well. A name that is only a dot and a word, such as
  // ".json", has no extension for std::filesystem and is not skipped here.
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::array<const char*, 4> kSkipped{".msf", ".dat", ".json", ".new"};
  return std::find(kSkipped.begin(), kSkipped.end(), ext) != kSkipped.end();
}

bool IsBackupFolder(const fs::path& path) {
  return path.filename().string().rfind(kBackupFolderPrefix, 0) == 0;
}

std::string FolderHolding(const fs::path& given) {
  fs::path absolute = given.is_absolute() ? given : fs::absolute(given);
  absolute = absolute.lexically_normal();
  if (!absolute.has_filename()) absolute = absolute.parent_path();  // "dir/" names dir
  return absolute.parent_path().string();
}

std::string RelativeName(const fs::path& given) {
  fs::path normal = given.lexically_normal();
  if (!normal.has_filename()) normal = normal.parent_path();
  fs::path name = normal.filename();
  // A path such as "." has no name of its own, so it is made absolute: run in /x/mail, "." becomes
  // "/x/mail/" and the name is "mail".
  if (name.empty() || name == "." || name == "..")
    name = fs::absolute(given).lexically_normal().parent_path().filename();
  return name.string();
}

MailFileEntry EntryBelow(const fs::path& path, const fs::path& folder, const std::string& base,
                         const std::string& top) {
  // For the folder /home/a/Mail and the file /home/a/Mail/work/in, relative is "work/in", the base
  // is /home/a and fromBase is "Mail/work/in".
  const fs::path below = path.lexically_relative(folder);
  return {path.string(),
          below.string(),
          base,
          (fs::path(top) / below).string(),
          stores::StoreKind::MboxFile,
          {}};
}

void NotePassedOver(const std::string& folder, FoundMailFiles& found) {
  std::string why = stores::PassedOverInFolder(folder);
  if (!why.empty()) found.passedOver.emplace_back(folder, std::move(why));
}

void AddFolder(const fs::path& folder, const std::set<std::string>& own,
               std::set<std::string>& seen, stores::StoreTree& storeTree, FoundMailFiles& found) {
  std::vector<fs::path> files;
  std::vector<std::pair<fs::path, stores::StoreKind>> folderStores;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::error_code typeError;
    // Asked before the type tests, which follow links: a link to a mail file would otherwise pass
    // as a regular file.
    if (entry.is_symlink(typeError)) continue;
    // The iterator yields a folder before its contents, so storeTree has visited the parent by the
    // time an entry is asked about.
    if (storeTree.IsStoreEntry(entry.path())) {
      it.disable_recursion_pending();
      continue;
    }
    if (entry.is_directory(typeError)) {
      if (IsBackupFolder(entry.path()) || own.count(FileKey(entry.path().string())) != 0 ||
          storeTree.IsCopyOfAStore(entry.path())) {
        it.disable_recursion_pending();
      } else {
        if (const auto kind = storeTree.VisitFolder(entry.path()))
          folderStores.emplace_back(entry.path(), *kind);
        NotePassedOver(entry.path().string(), found);
      }
      continue;
    }
    if (!entry.is_regular_file(typeError) || IsHelperFileName(entry.path())) continue;
    files.push_back(entry.path());
  }
  std::vector<std::pair<fs::path, stores::StoreKind>> candidates = folderStores;
  for (const fs::path& file : files) candidates.emplace_back(file, stores::StoreKind::MboxFile);
  // Directory order is unspecified; sorting makes it repeatable. Paths compare name by name, so
  // "a/b" comes before "a-b", though as plain strings they sort the other way.
  std::sort(candidates.begin(), candidates.end());
  const std::string base = FolderHolding(folder);
  const std::string top = RelativeName(folder);
  for (const auto& [path, kind] : candidates) {
    if (kind == stores::StoreKind::MboxFile && !StartsWithMessageSeparator(path.string())) continue;
    // The set is shared with the other paths given: after "Mail", a given "Mail/in" already taken
    // here is not entered again. In the other order, the file keeps the names it got when given
    // alone.
    if (!seen.insert(FileKey(path.string())).second) continue;
    MailFileEntry mail = EntryBelow(path, folder, base, top);
    // Below a store given (a Maildir++ subfolder), the folder of detached files is inside
    // the store's own, as the subfolder is inside the store.
    if (storeTree.IsStore(folder)) mail.relative = mail.fromBase;
    mail.kind = kind;
    if (kind != stores::StoreKind::MboxFile) mail.copyPath = storeTree.CopyPathOf(path);
    found.files.push_back(std::move(mail));
  }
}

}  // namespace

std::string FileKey(const std::string& path) {
  std::error_code ec;
  // weakly_canonical accepts a path whose last parts do not exist yet, so an output folder still
  // to be made has a key too. On an error the key is only tidied as text, with links unresolved.
  const fs::path canonical = fs::weakly_canonical(path, ec);
  return ec ? fs::path(path).lexically_normal().string() : canonical.string();
}

bool StartsWithMessageSeparator(const std::string& path) {
  return stores::IsMboxFile(path);
}

FoundMailFiles FindMailFiles(const std::vector<std::string>& paths,
                             const std::vector<std::string>& ownFolders) {
  std::set<std::string> own;
  for (const std::string& folder : ownFolders)
    if (!folder.empty()) own.insert(FileKey(folder));
  std::set<std::string> seen;
  FoundMailFiles found;
  for (const std::string& given : paths) {
    std::error_code ec;
    if (fs::is_directory(given, ec)) {
      found.folderGiven = true;
      const std::size_t before = found.files.size();
      stores::StoreTree storeTree;
      // The walk never yields the folder it starts from, so that folder is visited here. AddFolder
      // still runs after a store is found, for what lies below it.
      if (const auto kind = storeTree.VisitFolder(given);
          kind && seen.insert(FileKey(given)).second) {
        const std::string name = RelativeName(given);
        MailFileEntry store{given, name, FolderHolding(given), name, *kind, {}};
        store.copyPath = storeTree.CopyPathOf(given);
        found.files.push_back(std::move(store));
      }
      NotePassedOver(given, found);
      AddFolder(given, own, seen, storeTree, found);
      if (found.files.size() == before) found.foldersWithoutMail.push_back(given);
      continue;
    }
    if (!seen.insert(FileKey(given)).second) continue;
    const std::string name = RelativeName(given);
    found.files.push_back(
        {given, name, FolderHolding(given), name, stores::StoreKind::MboxFile, {}});
  }
  return found;
}

}  // namespace vantrel::batch
