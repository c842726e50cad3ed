/*
 * Compares the embedded resources with the resource folders on disk, in both directions. The first
 * test reads each file and asks for the same relative path, then matches the sorted paths against
 * the full listing, so missing, stale and altered entries all fail. The second asks for near
 * misses of real paths.
 */
#include "embedded_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedResources, HoldEveryFileOfTheResourceFoldersByteForByte) {
  const fs::path root = VANTREL_RESOURCES_DIR;
  std::vector<std::string> onDisk;
  for (const char* folder : {"bitmaps", "icons", "templates"}) {
    // The directory iterator throws on a folder that does not exist.
    if (!fs::exists(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      if (!entry.is_regular_file()) continue;
      // Forward slashes on every platform, as in the embedded paths.
      const std::string path = fs::relative(entry.path(), root).generic_string();
      onDisk.push_back(path);
      const auto embedded = resources::Get(path);
      const std::vector<std::uint8_t> expected = ReadBytes(entry.path());
      // The four-iterator form compares lengths too, so a truncated copy fails.
      EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), expected.begin(), expected.end()))
          << path;
    }
  }
  // Directory order is unspecified, while the listing must come sorted.
  std::sort(onDisk.begin(), onDisk.end());
  const std::vector<std::string_view> listed = resources::List();
  EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.end()), onDisk);
  // Without this, a wrong root and an empty listing would agree.
  EXPECT_NE(std::find(onDisk.begin(), onDisk.end(), "bitmaps/busy101.bmp"), onDisk.end());
}

TEST(EmbeddedResources, AnUnknownPathGivesNothing) {
  for (const char* path : {"", "bitmaps", "bitmaps/busy105.bmp", "/bitmaps/busy101.bmp",
                           "bitmaps/busy101.bmp/", "BITMAPS/BUSY101.BMP"}) {
    EXPECT_TRUE(resources::Get(path).empty()) << path;
  }
}

}  // namespace
}  // namespace vantrel
