/*
 * Finds out whether a file just saved repeats one that is already there, and if so removes the new
 * copy and returns the other's path. Size and digest narrow the search among the files of the run;
 * a comparison byte by byte decides.
 */
#include "identical_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace vantrel::batch {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPiece = std::size_t{1} << 20;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenForReading(const std::string& path) {
  return File(std::fopen(path.c_str(), "rb"));
}

// FNV-1a over the file's bytes; nothing when it cannot be read.
std::optional<std::uint64_t> DigestOf(const std::string& path) {
  const File file = OpenForReading(path);
  if (!file) return std::nullopt;
  std::vector<unsigned char> piece(kPiece);
  std::uint64_t digest = 14695981039346656037ull;
  for (std::size_t n; (n = std::fread(piece.data(), 1, piece.size(), file.get())) > 0;) {
    for (std::size_t i = 0; i < n; ++i) digest = (digest ^ piece[i]) * 1099511628211ull;
  }
  if (std::ferror(file.get())) return std::nullopt;
  return digest;
}

bool SameBytes(const std::string& a, const std::string& b) {
  const File fa = OpenForReading(a);
  const File fb = OpenForReading(b);
  if (!fa || !fb) return false;
  std::vector<char> pa(kPiece);
  std::vector<char> pb(kPiece);
  while (true) {
    const std::size_t na = std::fread(pa.data(), 1, pa.size(), fa.get());
    const std::size_t nb = std::fread(pb.data(), 1, pb.size(), fb.get());
    // Pieces of different length mean files of different length; a read error counts as a
    // difference, so nothing is removed on a doubtful match.
    if (na != nb || std::ferror(fa.get()) || std::ferror(fb.get())) return false;
    if (na == 0) return true;
    if (!std::equal(pa.begin(), pa.begin() + static_cast<std::ptrdiff_t>(na), pb.begin()))
      return false;
  }
}

std::int64_t SizeOf(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

// The status of the link itself is asked for, so a symbolic link does not count as a plain file.
bool IsPlainFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

}  // namespace

std::string IdenticalFiles::Holder(const std::string& saved, const std::string& wanted) {
  const std::int64_t size = SizeOf(saved);
  const std::optional<std::uint64_t> digest = DigestOf(saved);
  if (size < 0 || !digest) return saved;
  std::optional<std::string> holder;
  // When both paths are the same, the file would match itself and its only copy would be removed.
  if (wanted != saved && IsPlainFile(wanted) && SizeOf(wanted) == size &&
      SameBytes(saved, wanted)) {
    holder = wanted;
  }
  const std::lock_guard lock(mutex_);
  const auto [first, last] = saved_.equal_range({size, *digest});
  for (auto it = first; !holder && it != last; ++it) {
    // Equal digests do not prove equal bytes, and a file saved earlier may have been changed or
    // removed since, so it is read again.
    if (IsPlainFile(it->second) && SameBytes(saved, it->second)) holder = it->second;
  }
  std::error_code ec;
  // A copy that cannot be removed stays in use and is recorded like a new file.
  if (!holder || !fs::remove(saved, ec)) {
    saved_.emplace(std::pair{size, *digest}, saved);
    return saved;
  }
  ++count_;
  bytes_ += size;
  return *holder;
}

std::int64_t IdenticalFiles::Count() const {
  const std::lock_guard lock(mutex_);
  return count_;
}

std::int64_t IdenticalFiles::Bytes() const {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace vantrel::batch
