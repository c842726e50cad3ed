/*
 * Fills a store's copy by renaming or linking messages where it can, falling back to a byte copy
 * for unchanged ones, and brings the helper files along.
 */
#include "store_copy.h"

#include <system_error>

#include "durable_files.h"

namespace vantrel::stores {

namespace fs = std::filesystem;

bool PlaceInCopy(const std::string& original, const fs::path& target, const std::string& newFile,
                 std::string& problem) {
  std::error_code ec;
  if (!newFile.empty()) {
    // A rename cannot cross file systems, so the new file must have been written on the copy's
    // own.
    fs::rename(newFile, target, ec);
    if (ec) problem = "the new message cannot be put in " + target.string() + ": " + ec.message();
    return !ec;
  }
  if (LinkAs(original, target, ec)) return true;
  if (ec == std::errc::file_exists) {
    // An existing target blocks the link; it is cleared and the link tried once more.
    fs::remove(target, ec);
    if (LinkAs(original, target, ec)) return true;
  }
  return CopyDurably(original, target, problem);
}

void CopyHelperFiles(const fs::path& from, const fs::path& to,
                     const std::vector<const char*>& names) {
  for (const char* name : names) {
    std::error_code ec;
    if (fs::is_regular_file(from / name, ec))
      fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing, ec);
  }
}

}  // namespace vantrel::stores
