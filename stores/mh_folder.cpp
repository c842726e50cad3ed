/*
 * Handles a folder whose messages are files named by number. The free functions decide whether a
 * folder is of this kind, while MhFolder lists its messages, copies it and replaces single
 * messages. Both find the files through NumberedFiles, each with its own test of what counts as a
 * file. New messages are written under a scratch name that is no number, so a listing does not
 * take them for messages.
 */
#include "mh_folder.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "scratch_names.h"
#include "store_copy.h"

namespace vantrel::stores {

namespace fs = std::filesystem;

namespace {

// nmh takes a name beginning with ',' for a removed message, never for a message.
constexpr const char* kScratchPrefix = ",vantrel-";
// Either file marks a folder as MH in IsMhFolder, and both are what CreateCopy takes along.
const std::vector<const char*> kFlagFiles{".mh_sequences", ".claws_mark"};

bool IsFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Sorts by length and then by text, which is numeric order for names without leading zeros: 2
// comes before 10, where text alone would put 10 first. An error while reading ends the loop, and
// the files found so far are returned.
std::vector<fs::path> NumberedFiles(const fs::path& folder,
                                    const std::function<bool(const fs::path&)>& isFile) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (IsMhNumber(it->path().filename().string()) && isFile(it->path()))
      files.push_back(it->path());
  }
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    const std::string x = a.filename().string();
    const std::string y = b.filename().string();
    return x.size() != y.size() ? x.size() < y.size() : x < y;
  });
  return files;
}

}  // namespace

// At most 18 digits, which a signed 64-bit integer can hold.
bool IsMhNumber(const std::string& name) {
  return !name.empty() && name.size() < 19 &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsMhPart(const std::string& name) {
  return IsMhNumber(name) || name == ".mh_sequences" || name == ".claws_mark" ||
         name == ".claws_cache";
}

// Only the lowest number is opened: with 1, 2 and 10 the result is 3 if file 1 begins with a
// header field, else 0. Links are not counted.
std::size_t NumberedMessageFiles(const std::string& folder) {
  const std::vector<fs::path> files = NumberedFiles(folder, [](const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
  });
  return !files.empty() && BeginsWithHeaderField(files.front().string()) ? files.size() : 0;
}

bool IsMhFolder(const std::string& folder) {
  for (const char* name : kFlagFiles)
    if (IsFile(fs::path(folder) / name)) return true;
  // Without sequences or marks: numbered files that are messages.
  return NumberedMessageFiles(folder) > 0;
}

std::vector<StoredMessage> MhFolder::Messages() const {
  std::vector<StoredMessage> messages;
  // Emptied so that nothing from an earlier listing remains.
  notMessages_.clear();
  const std::vector<fs::path> files = NumberedFiles(Path(), [&](const fs::path& path) {
    platform::FileIdentity ignored;
    return IsMessageFile(path.string(), ignored);
  });
  for (const fs::path& file : files) {
    StoredMessage message;
    message.path = file.string();
    message.name = file.filename().string();
    // Tested again, this time to fill in `message`; a file that no longer passes is left out.
    if (IsMessageFile(file.string(), message)) messages.push_back(std::move(message));
  }
  return messages;
}

bool MhFolder::CreateCopy(const std::string& copyPath, std::string& problem) const {
  if (!MakeCopyFolders(Path(), copyPath, {}, problem)) return false;
  // Needs the folders made above. How this goes does not change the result.
  CopyHelperFiles(Path(), copyPath, kFlagFiles);
  return true;
}

std::string MhFolder::ScratchPath(const std::string& storePath) const {
  return ScratchPathIn(storePath, kScratchPrefix);
}

bool MhFolder::PutFileIntoCopy(const StoredMessage& message, const std::string& copyPath,
                               const std::string& newFile, std::string& problem) const {
  // The copy keeps the message's number, since .mh_sequences refers to messages by number.
  return PlaceInCopy(message.path, fs::path(copyPath) / message.name, newFile, problem);
}

std::string MhFolder::FinishEarlierRun(const std::string&) {
  // A new message goes in place with one rename, so a stopped run leaves at most scratch
  // files that hold new messages never put in place.
  RemoveStaleScratch(Path(), kScratchPrefix, {});
  return "";
}

MessageReplaced MhFolder::ReplaceWithFile(const StoredMessage& message, const std::string& newFile,
                                          const FileSnapshot& original,
                                          const std::string& backupFolder) {
  // The message keeps its number.
  return ReplaceUnderItsName(message, newFile, original, backupFolder);
}

}  // namespace vantrel::stores
