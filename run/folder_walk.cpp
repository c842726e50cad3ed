#include "folder_walk.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "mail_store.h"
#include "mbox_replace.h"
#include "walked_into_copy.h"

namespace vantrel::run {

namespace {

namespace fs = std::filesystem;

}  // namespace

FolderWalk::FolderWalk(stores::Store& store, FolderWrite write, std::string copyPath)
    : store_(store), write_(write), copyPath_(std::move(copyPath)) {}

CopyMade FolderWalk::MakeCopy(CopyMaking making, std::string& problem) const {
  std::error_code ec;
  const bool exclusive = making == CopyMaking::Exclusive;
  if (exclusive && fs::exists(fs::symlink_status(copyPath_, ec))) return CopyMade::WasThere;
  // Where the folder above the copy is there, the copy's own folder is made here, anew, and
  // the store only fills it; where it is not, the store makes the folders above first.
  const fs::path above = fs::path(copyPath_).parent_path();
  bool madeHere = false;
  if (exclusive && fs::is_directory(above.empty() ? fs::path(".") : above, ec)) {
    if (!fs::create_directory(copyPath_, ec)) {
      if (!ec) return CopyMade::WasThere;
      problem = ec.message();
      return CopyMade::NotCreated;
    }
    madeHere = true;
  }
  if (store_.CreateCopy(copyPath_, problem)) return CopyMade::Made;
  if (madeHere) fs::remove_all(copyPath_, ec);  // only what was made a moment ago
  return CopyMade::NotFilled;
}

const std::vector<stores::StoredMessage>& FolderWalk::List() {
  messages_ = store_.Messages();
  before_.assign(messages_.size(), 0);
  std::int64_t walked = 0;
  for (std::size_t i = 0; i < messages_.size(); ++i) {
    before_[i] = walked;
    if (!messages_[i].trashed) ++walked;
  }
  return messages_;
}

std::string FolderWalk::ScratchPath() const {
  switch (write_) {
    case FolderWrite::Nothing:
      return "";
    case FolderWrite::IntoCopy:
      return store_.ScratchPath(copyPath_);
    case FolderWrite::InPlace:
      return store_.ScratchPath(store_.Path());
  }
  return "";
}

void FolderWalk::SetMessageOptions(RunOptions& options, const platform::FileIdentity& identity,
                                   const std::string& scratch) {
  options.OneMessageFile = true;
  options.NewFilePathWanted = scratch;
  options.MailFileNoFollow = true;
  options.MailFileIdentity = identity;
  options.NewFileExclusive = !scratch.empty();
  options.SyncNewFileToDisk = false;  // only the new files kept are flushed
}

void FolderWalk::DropNewFile(const std::string& newFile) {
  if (newFile.empty()) return;
  std::error_code ec;
  fs::remove(newFile, ec);
}

CopyPut FolderWalk::PutAsItWas(const stores::StoredMessage& message, std::string& problem) const {
  if (store_.PutIntoCopy(message, copyPath_, "", problem)) return CopyPut::InCopy;
  return stores::MessageGone(message) ? CopyPut::Left : CopyPut::NotInCopy;
}

CopyPut FolderWalk::PutWalked(const stores::StoredMessage& message, const std::string& newFile,
                              bool changed, std::int64_t& bytesAfter, std::string& problem) const {
  if (stores::PutWalkedIntoCopy(store_, message, copyPath_, newFile, changed, bytesAfter, problem))
    return CopyPut::InCopy;
  return stores::MessageGone(message) ? CopyPut::Left : CopyPut::NotInCopy;
}

stores::MessageReplaced FolderWalk::Replace(const stores::StoredMessage& message,
                                            const std::string& newFile,
                                            const stores::FileSnapshot& original,
                                            const std::string& mailPath,
                                            const std::string& backupPath) {
  stores::MessageReplaced replaced;
  if (MoveIndexOnce(mailPath, backupPath, replaced.problem))
    replaced = store_.Replace(message, newFile, original, backupPath);
  return replaced;
}

// A Thunderbird index beside the folder names its messages' files: it goes into the backup
// before the first message takes a new name, and Thunderbird rebuilds it.
bool FolderWalk::MoveIndexOnce(const std::string& mailPath, const std::string& backupPath,
                               std::string& problem) {
  const std::lock_guard<std::mutex> lock(indexMutex_);
  if (indexMoved_) return true;
  const std::string index = stores::IndexPathOf(mailPath);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(index, ec))) {
    const std::string wanted = stores::IndexPathOf(backupPath);
    if (!stores::CreateFoldersDurably(fs::path(wanted).parent_path(), problem) ||
        !stores::MoveIntoBackup(index, wanted, problem))
      return false;
    indexBackup_ = wanted;
  }
  indexMoved_ = true;
  return true;
}

std::string FolderWalk::IndexBackup() const {
  const std::lock_guard<std::mutex> lock(indexMutex_);
  return indexBackup_;
}

std::vector<std::string> FolderWalk::FlushCopy() const {
  return stores::SyncCopyFolders(copyPath_, messages_);
}

}  // namespace vantrel::run
