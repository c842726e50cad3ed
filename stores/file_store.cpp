/*
 * Holds the steps shared by stores that keep each message in a file. Replace and PutIntoCopy take
 * a new message as a file or as bytes in memory; bytes go to a scratch file first, so that a
 * derived store handles nothing but files in ReplaceWithFile and PutFileIntoCopy. IsMessageFile
 * records what a listing needs to know of a message and collects refused entries in notMessages_.
 * ReplaceUnderItsName backs up the old message and renames the new one over it, checking the
 * caller's snapshot both before and after the backup.
 */
#include "file_store.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "scratch_names.h"

namespace vantrel::stores {

namespace fs = std::filesystem;

namespace {

// The entry's own inode, links not followed; 0 when there is no entry, which DropScratch takes as
// nothing to remove.
std::uint64_t InodeAt(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_ino) : 0;
}

// `bytes` as a new file at `scratch` (made exclusively), no more open to others than `like`.
bool WriteScratch(const std::string& scratch, const std::string& like, std::string_view bytes,
                  std::string& problem) {
  std::FILE* file = platform::CreateFileLike(scratch, like, true, problem);
  if (file == nullptr) {
    problem = "the new message cannot be written to " + scratch + ": " + problem;
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing writes out what is still buffered, so a full disk may show only here, after fwrite
  // reported success.
  const bool closed = std::fclose(file) == 0;
  if (written && closed) return true;
  problem = "the new message cannot be written to " + scratch;
  std::error_code ec;
  fs::remove(scratch, ec);
  return false;
}

// Removes the scratch file written for an in-memory message unless it was taken (its name
// then holds another file, or none).
void DropScratch(const std::string& scratch, std::uint64_t inode) {
  std::error_code ec;
  // The inode is compared because the name alone proves nothing: once the scratch file was renamed
  // away, another file may stand there.
  if (inode != 0 && InodeAt(scratch) == inode) fs::remove(scratch, ec);
}

}  // namespace

StoreCapabilities OneFilePerMessage() {
  StoreCapabilities can;
  can.exchangeInPlace = true;
  can.copyBeside = true;
  return can;
}

bool FileStore::Read(const StoredMessage& message, MessageSink& sink, std::string& problem) const {
  std::FILE* file = platform::OpenRegularForReading(message.path, true, message.identity, problem);
  if (file == nullptr) {
    problem = message.path + ": " + problem;
    return false;
  }
  // Messages pass through in blocks of 65536 bytes, so their size does not matter for memory:
  // 200000 bytes arrive as three full blocks and one of 3392.
  char block[1 << 16];
  bool ok = true;
  for (std::size_t got; ok && (got = std::fread(block, 1, sizeof block, file)) > 0;)
    ok = sink.Write(std::string_view(block, got));
  // fread returns 0 both at the end and on an error, and only ferror tells them apart. Without
  // this a message cut short would pass as whole.
  if (ok && std::ferror(file) != 0) {
    problem = message.path + ": cannot be read";
    ok = false;
  } else if (!ok) {
    problem = message.path + ": its bytes were not taken";
  }
  std::fclose(file);
  return ok;
}

FileSnapshot FileStore::Snapshot(const StoredMessage& message) const {
  return SnapshotOf(message.path);
}

MessageReplaced FileStore::Replace(const StoredMessage& message, const NewMessage& newMessage,
                                   const FileSnapshot& original, const std::string& backupFolder) {
  if (!newMessage.IsInMemory())
    return ReplaceWithFile(message, newMessage.File(), original, backupFolder);
  MessageReplaced result;
  const std::string scratch = ScratchPath(Path());
  // An empty path is how a store says that it has no place for scratch files.
  if (scratch.empty()) {
    result.problem = "this store takes a new message as a file only";
    return result;
  }
  if (!WriteScratch(scratch, message.path, newMessage.Bytes(), result.problem)) return result;
  // Noted before the call, since ReplaceWithFile may move the scratch file away and DropScratch
  // must know which file was ours.
  const std::uint64_t inode = InodeAt(scratch);
  result = ReplaceWithFile(message, scratch, original, backupFolder);
  // After a success the file is the store's; after a failure it is still ours to remove.
  if (!result.replaced) DropScratch(scratch, inode);
  return result;
}

bool FileStore::PutIntoCopy(const StoredMessage& message, const std::string& copyPath,
                            const NewMessage& newMessage, std::string& problem) const {
  if (!newMessage.IsInMemory())
    return PutFileIntoCopy(message, copyPath, newMessage.File(), problem);
  // The scratch path is asked for the copy, not the store, while WriteScratch still models the
  // file's access on the original message.
  const std::string scratch = ScratchPath(copyPath);
  if (scratch.empty()) {
    problem = "this store takes a new message as a file only";
    return false;
  }
  if (!WriteScratch(scratch, message.path, newMessage.Bytes(), problem)) return false;
  const std::uint64_t inode = InodeAt(scratch);
  const bool put = PutFileIntoCopy(message, copyPath, scratch, problem);
  if (!put) DropScratch(scratch, inode);
  return put;
}

bool FileStore::PutFileIntoCopy(const StoredMessage&, const std::string&, const std::string&,
                                std::string& problem) const {
  // Reached when a store does not override this, so such a store fails with a reason instead of
  // appearing to have filled a copy.
  problem = "this store has no copy beside it";
  return false;
}

bool FileStore::IsMessageFile(const std::string& path, platform::FileIdentity& identity) const {
  StoredMessage message;
  if (!IsMessageFile(path, message)) return false;
  // Set only on success; for a refused entry the caller's identity stays as it was.
  identity = message.identity;
  return true;
}

bool FileStore::IsMessageFile(const std::string& path, StoredMessage& message) const {
  struct stat status {};
  // A missing entry or a folder is refused without a note; the other kinds that are not regular
  // files get one below.
  if (lstat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return false;
  if (S_ISREG(status.st_mode)) {
    message.identity = {static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
    message.size = static_cast<std::int64_t>(status.st_size);
    message.dateSeconds = static_cast<std::int64_t>(status.st_mtime);
    return true;
  }
  // Regular files and folders are already dealt with, so what is left after links, FIFOs and
  // devices is taken as a socket.
  const char* what = S_ISLNK(status.st_mode)                              ? "a symbolic link"
                     : S_ISFIFO(status.st_mode)                           ? "a FIFO"
                     : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "a device"
                                                                          : "a socket";
  notMessages_.push_back(path + ": " + what + ", not a message file; skipped");
  return false;
}

MessageReplaced ReplaceUnderItsName(const StoredMessage& message, const std::string& newFile,
                                    const FileSnapshot& original, const std::string& backupFolder) {
  MessageReplaced result;
  std::string& problem = result.problem;
  // original is the snapshot from before the message was read. A different size, time or inode
  // means that the new message was made from outdated content.
  if (SnapshotOf(message.path) != original) {
    problem = "the message changed while it was read";
    return result;
  }
  // Done before SyncFile, so that the flush comes after the last change to the new file.
  TakeModeAndTimeOf(message.path, newFile);
  if (!SyncFile(newFile, problem)) return result;
  const fs::path wanted = fs::path(backupFolder) / message.name;
  if (!CreateFoldersDurably(wanted.parent_path(), problem)) return result;
  fs::path kept = wanted;
  // True when the wanted backup name is already a hard link to this message, as after a run that
  // stopped before its rename. It is then used as it stands, and a failure below does not remove
  // it.
  const bool keptBefore = SameFile(wanted, message.path);
  if (!keptBefore && !KeepInBackup(message.path, wanted, kept, problem)) return result;
  // Once more now that the backup holds it: a mail program may have written meanwhile, or
  // removed the message, which a rename would bring back.
  std::error_code ec;
  // The backup's own hard link does not upset this comparison: it changes the link count, which
  // the snapshot does not hold, but not size, modification time or inode.
  if (SnapshotOf(message.path) != original) {
    problem = "the message changed while it was read";
    if (!keptBefore) fs::remove(kept, ec);
    return result;
  }
  // The rename swaps the file behind the name in one step, and the old message lives on under its
  // backup name. It fails if newFile is on another file system.
  fs::rename(newFile, message.path, ec);
  if (ec) {
    // The text is made before the removal below, which overwrites ec.
    problem = "the new message cannot take the place of " + message.path + ": " + ec.message();
    if (!keptBefore) fs::remove(kept, ec);
    return result;
  }
  result.replaced = true;
  result.path = message.path;
  result.backupPath = kept.string();
  // The new message is already in place, so a failed flush leaves replaced true and only adds a
  // problem; callers need to look at both.
  SyncFolder(message.path, problem);
  return result;
}

}  // namespace vantrel::stores
