// Files detached into a folder are saved once: a file whose bytes equal a file saved before
// in the same run, or the file already in the folder under the name it would have had, is
// removed again and the other one named in its place.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace vantrel::batch {

// One per mail file, or one for all the messages of a folder store or a server, which are
// walked side by side.
class IdenticalFiles {
 public:
  // `saved`: the file just written; `wanted`: the path it would have had had the name been
  // free (it is `saved` when it was). Returns the path of the file that holds the bytes now.
  std::string Holder(const std::string& saved, const std::string& wanted);

  std::int64_t Count() const;
  std::int64_t Bytes() const;

  // Held while one file is named, saved and compared: the messages walked side by side then
  // save their files one after the other, and each is compared with complete files only.
  std::mutex& SavingLock() { return saving_; }

 private:
  std::mutex saving_;
  mutable std::mutex mutex_;
  // The files saved so far, by size and digest of their bytes.
  std::multimap<std::pair<std::int64_t, std::uint64_t>, std::string> saved_;
  std::int64_t count_ = 0;
  std::int64_t bytes_ = 0;
};

}  // namespace vantrel::batch
