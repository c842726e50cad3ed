// SHA-256 of a file's bytes, the one seam to the crypto library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::stores {

struct FileDigest {
  std::int64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits
};

// The file's size and SHA-256, read through once; nullopt when it cannot be read.
std::optional<FileDigest> DigestOfFile(const std::string& path);

}  // namespace vantrel::stores
