// Files and folders made to survive a crash or a power cut: flushed to the disk, created
// with their folders flushed, and originals given a second name in a backup folder without
// ever overwriting anything there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vantrel::stores {

// What a file was when its run began; a run over a file that changed since does not put
// anything in its place. A link at the name is no file (size -1).
struct FileSnapshot {
  std::int64_t size = -1;
  std::int64_t modifiedNs = 0;  // since the epoch
  // The file itself: another file put under its name is a change, whatever its size.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileSnapshot&) const = default;
};
FileSnapshot SnapshotOf(const std::string& path);

// Up to `bytes` of a regular file's beginning, read without waiting on a FIFO put at its
// name; with `noFollow` a link is not followed. "" for anything else.
std::string FileHead(const std::string& path, std::size_t bytes, bool noFollow);

// "photo.jpg" with n = 2 gives "photo (2).jpg"; "README" gives "README (2)"; a leading dot
// (".profile") is no extension.
std::string NumberedName(const std::string& name, int n);

// Each returns false with the reason in `problem`.
bool SyncFile(const std::string& path, std::string& problem);
bool SyncFolder(const std::string& path, std::string& problem);  // the folder holding `path`
// Creates the missing folders of `folder`, each made durable in its parent. `kind` names
// the folder in `problem`.
bool CreateFoldersDurably(const std::filesystem::path& folder, std::string& problem,
                          const std::string& kind = "the backup folder");
// Whether no folder of `folder` below `root` (the folder given, which may be a link) is a
// link: a backup folder or a store's scratch folder is never written through one.
bool NoLinkBelow(const std::filesystem::path& root, const std::filesystem::path& folder,
                 std::string& problem);
// A second name for `from` at `to` without writing its data again; false (with ec) when
// `to` exists or the file system has no links.
bool LinkAs(const std::filesystem::path& from, const std::filesystem::path& to,
            std::error_code& ec);
// Copies `from` to a new file `to` and flushes it; a partial copy is removed.
bool CopyDurably(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::string& problem);
// Gives the original a second name in the backup folder, `wanted` or its first free numbered
// variant (`kept`): a hard link where the file system has them (nothing is written, so a
// full disk does not matter), else a copy. The backup's folder is flushed.
bool KeepInBackup(const std::filesystem::path& original, const std::filesystem::path& wanted,
                  std::filesystem::path& kept, std::string& problem);
// Whether two names are one file (not merely the same bytes).
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);
// Moves a file (an index) into the backup folder without ever overwriting one there.
bool MoveIntoBackup(const std::filesystem::path& file, const std::filesystem::path& wanted,
                    std::string& problem);

}  // namespace vantrel::stores
