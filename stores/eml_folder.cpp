/*
 * Treats a folder of exported messages as a mail store. IsEmlFolder decides from the names in the
 * folder and the beginning of one file whether it is such a store; EmlFolder then lists the
 * messages and leaves the writing to shared helpers, ReplaceUnderItsName for the store and
 * PlaceInCopy for a copy. Detection, the note on other files and the listing all go through
 * EntriesOf, so they pass over the same hidden names, scratch files among them.
 */
#include "eml_folder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "mail_store.h"
#include "mbox_file.h"
#include "scratch_names.h"
#include "store_copy.h"

namespace vantrel::stores {

namespace fs = std::filesystem;

namespace {

// A hidden name: never a message here, never shown by a mail program's import.
constexpr const char* kScratchPrefix = ".vantrel-";

bool IsFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Looks at the entry itself, so a link to a file is not a plain file, whereas IsFolder accepts a
// link to a folder.
bool IsPlainFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

bool Hidden(const std::string& name) {
  return name.empty() || name[0] == '.';
}

// The folder's entries that pass `take`, by name.
template <typename Take>
std::vector<fs::path> EntriesOf(const fs::path& folder, Take take) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!Hidden(name) && take(it->path(), name)) entries.push_back(it->path());
  }
  // A directory yields its entries in no set order. Sorting keeps listings alike from run to run
  // and settles which message IsEmlFolder looks into.
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace

bool IsEmlName(const std::string& name) {
  constexpr std::string_view kExtension = ".eml";
  // Something must stand before the extension: ".eml" alone is refused, "a.eml" passes. The test
  // also keeps the subtraction below within the name.
  if (name.size() <= kExtension.size()) return false;
  return std::equal(
      kExtension.begin(), kExtension.end(), name.end() - kExtension.size(),
      [](char want, char c) { return want == std::tolower(static_cast<unsigned char>(c)); });
}

bool IsEmlFolder(const std::string& folder) {
  const fs::path root(folder);
  if (IsFolder(root / "cur") || IsFolder(root / "new")) return false;
  for (const char* flags : {".mh_sequences", ".claws_mark"}) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(root / flags, ec))) return false;
  }
  const std::vector<fs::path> messages =
      EntriesOf(root, [](const fs::path& path, const std::string& name) {
        return IsEmlName(name) && IsPlainFile(path);
      });
  // The test for an empty list comes first, because front() needs an element.
  return !messages.empty() && BeginsWithHeaderField(messages.front().string());
}

std::string PassedOverInEmlFolder(const std::string& folder) {
  if (!IsEmlFolder(folder)) return "";
  // An mbox file among them is a store of its own, walked as such.
  const std::size_t others =
      EntriesOf(folder, [](const fs::path& path, const std::string& name) {
        // The tests of name and kind come first, so IsMboxFile is asked only about plain files
        // that are not messages.
        return !IsEmlName(name) && IsPlainFile(path) && !IsMboxFile(path.string());
      }).size();
  if (others == 0) return "";
  const bool one = others == 1;
  return "taken as a folder of .eml messages; its " + std::to_string(others) +
         (one ? " other file is no .eml message and is left as it is"
              : " other files are no .eml messages and are left as they are");
}

std::vector<StoredMessage> EmlFolder::Messages() const {
  std::vector<StoredMessage> messages;
  // IsMessageFile appends to this list, so without clearing it a second listing would repeat the
  // notes of the first.
  notMessages_.clear();
  // Chosen by name alone, unlike in IsEmlFolder, so that a link or FIFO called x.eml still reaches
  // IsMessageFile and is noted there.
  for (const fs::path& path : EntriesOf(
           Path(), [](const fs::path&, const std::string& name) { return IsEmlName(name); })) {
    StoredMessage message;
    message.path = path.string();
    message.name = path.filename().string();
    if (IsMessageFile(message.path, message)) messages.push_back(std::move(message));
  }
  return messages;
}

bool EmlFolder::CreateCopy(const std::string& copyPath, std::string& problem) const {
  return MakeCopyFolders(Path(), copyPath, {}, problem);
}

std::string EmlFolder::ScratchPath(const std::string& storePath) const {
  // storePath is the store for a replacement, but the copy when FileStore::PutIntoCopy asks.
  return ScratchPathIn(storePath, kScratchPrefix);
}

std::string EmlFolder::FinishEarlierRun(const std::string&) {
  // Must be the prefix ScratchPath uses, or files left by a stopped run would not be recognised.
  RemoveStaleScratch(Path(), kScratchPrefix, {});
  return "";
}

MessageReplaced EmlFolder::ReplaceWithFile(const StoredMessage& message, const std::string& newFile,
                                           const FileSnapshot& original,
                                           const std::string& backupFolder) {
  // Messages sets message.name to the bare file name, so the backup goes directly into
  // backupFolder.
  return ReplaceUnderItsName(message, newFile, original, backupFolder);
}

bool EmlFolder::PutFileIntoCopy(const StoredMessage& message, const std::string& copyPath,
                                const std::string& newFile, std::string& problem) const {
  return PlaceInCopy(message.path, fs::path(copyPath) / message.name, newFile, problem);
}

}  // namespace vantrel::stores
