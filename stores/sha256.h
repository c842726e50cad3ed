// SHA-256 of a file's bytes, the one seam to the crypto library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::stores {

struct FileDigest {
  std::int64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits
  bool operator==(const FileDigest&) const = default;
};

// The size and SHA-256 of the file's first `length` bytes (all of it for -1), read through
// once in pieces; nullopt when it cannot be read or is shorter.
std::optional<FileDigest> DigestOfFile(const std::string& path, std::int64_t length = -1);

// The SHA-256 of bytes in memory, as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view data);

}  // namespace vantrel::stores
