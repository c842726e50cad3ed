// Putting detached files back into one message: each part the listing
// "RemovedAttachments.txt" or a Thunderbird part (ours or Thunderbird's own) stands for is
// rebuilt from its saved file at its place, and the listing or the part goes.
//
// A file the manifest names is checked by its size and SHA-256 before it goes back; one
// missing or changed leaves the whole message as it is. A part the manifest marks exact
// gets its original header block and encoded bytes back; any other its header block with a
// fresh base64 body (76-column lines). A Thunderbird part the manifest does not name (one
// Thunderbird wrote itself) gets its file back unverified, with the header block the part
// recorded and a fresh base64 body, checked by size where its header names one.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "manifest.h"

namespace vantrel::batch {

// The detach folder given to the restore and its manifest.
class DetachedFiles {
 public:
  DetachedFiles(std::string folder, std::vector<stores::ManifestEntry> entries);
  const std::string& Folder() const { return folder_; }
  // The entry of a file the mail names by `path` (the folder it was saved in may have moved
  // since: the entry whose path relative to the folder ends the path), of the message
  // `messageId` where the entry names one. Null for none.
  const stores::ManifestEntry* ByPath(std::string_view path, std::string_view messageId) const;
  // The file of an entry on this disk.
  std::string PathOf(const stores::ManifestEntry& entry) const;

 private:
  std::string folder_;
  std::vector<stores::ManifestEntry> entries_;
  // The entries by their file's name, the last component of their path.
  std::multimap<std::string, std::size_t, std::less<>> byName_;
};

struct MessageRestore {
  enum class Outcome { Unchanged, Restored, Refused } outcome = Outcome::Unchanged;
  std::string bytes;              // the restored message, for Restored
  std::vector<std::string> told;  // a line per part put back, and per part left
  std::int64_t restored = 0;      // parts put back
  std::int64_t exact = 0;         // of them, byte for byte
};

// `message` is one message from its header block on (an mbox file's separator line left
// out by the caller).
MessageRestore RestoreMessage(std::string_view message, const DetachedFiles& files);

// Where a message's or part's header block ends: after the empty line that ends it (its
// whole length when it has none).
std::size_t HeaderBlockEnd(std::string_view entity);

// The path a file:// address names ("" for another address).
std::string PathOfFileUrl(std::string_view url);

// `bytes` in base64, lines of `lineLength` characters each ending in `lineEnd`.
std::string Base64Lines(std::string_view bytes, std::size_t lineLength, std::string_view lineEnd);

}  // namespace vantrel::batch
