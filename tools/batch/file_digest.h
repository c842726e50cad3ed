// The SHA-256 of a file, read in pieces, so that a mail file of any size is digested in
// little memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::batch {

struct FileDigest {
  std::int64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits
  bool operator==(const FileDigest&) const = default;
};

// Of the file's first `length` bytes (all of it for -1); nothing when it cannot be read or
// is shorter.
std::optional<FileDigest> DigestOfFile(const std::string& path, std::int64_t length = -1);

}  // namespace vantrel::batch
