// The program icon (16 and 32 pixels, 16 colours), the toolbar's 24-pixel question mark, and
// the PNG copies used where .ico files are not (the desktop entry, Qt's toolbar).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "embedded_resources.h"
#include "le_bytes.h"

namespace vantrel {
namespace {

using testing::Be32;
using testing::Le16;
using testing::Le32;

struct IconImage {
  std::uint32_t width, height, bitCount, colours;
};

// The images of a .ico file as its directory and each image's own header describe them.
std::vector<IconImage> IconImages(const std::string& path) {
  const auto ico = resources::Get(path);
  std::vector<IconImage> images;
  EXPECT_GE(ico.size(), 6u) << path;
  if (ico.size() < 6) return images;
  EXPECT_EQ(Le16(ico, 0), 0u) << "idReserved";
  EXPECT_EQ(Le16(ico, 2), 1u) << "idType: icon";
  const std::uint32_t count = Le16(ico, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * i;
    if (entry + 16 > ico.size()) break;
    const std::uint32_t size = Le32(ico, entry + 8), offset = Le32(ico, entry + 12);
    EXPECT_LE(std::size_t{offset} + size, ico.size()) << path << " image " << i;
    if (std::size_t{offset} + 40 > ico.size()) break;
    // The directory's width, height and bit count agree with the image's BITMAPINFOHEADER,
    // whose height counts the colour rows and the mask rows.
    const IconImage image{Le32(ico, offset + 4), Le32(ico, offset + 8) / 2, Le16(ico, offset + 14),
                          ico[entry + 2]};
    EXPECT_EQ(Le32(ico, offset), 40u) << "biSize";
    EXPECT_EQ(ico[entry], image.width);
    EXPECT_EQ(ico[entry + 1], image.height);
    EXPECT_EQ(Le16(ico, entry + 6), image.bitCount);
    // Header, palette, 4-bit colour rows and 1-bit mask rows, each row padded to 4 bytes.
    const std::uint32_t colourRow = (image.width * image.bitCount + 31) / 32 * 4;
    const std::uint32_t maskRow = (image.width + 31) / 32 * 4;
    EXPECT_EQ(size, 40 + 4 * (1u << image.bitCount) + image.height * (colourRow + maskRow));
    images.push_back(image);
  }
  return images;
}

// Width and height from a PNG's IHDR.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& path) {
  const auto png = resources::Get(path);
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_GE(png.size(), 24u) << path;
  if (png.size() < 24) return {};
  EXPECT_TRUE(std::equal(std::begin(kSignature), std::end(kSignature), png.begin())) << path;
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  return {Be32(png, 16), Be32(png, 20)};
}

bool operator==(const IconImage& a, const IconImage& b) {
  return a.width == b.width && a.height == b.height && a.bitCount == b.bitCount &&
         a.colours == b.colours;
}
void PrintTo(const IconImage& i, std::ostream* os) {
  *os << i.width << "x" << i.height << "@" << i.bitCount << "bpp/" << i.colours;
}

TEST(Icons, HaveTheirSizesAndSixteenColours) {
  EXPECT_EQ(IconImages("icons/vantrel.ico"),
            (std::vector<IconImage>{{32, 32, 4, 16}, {16, 16, 4, 16}}));
  EXPECT_EQ(IconImages("icons/help24.ico"), (std::vector<IconImage>{{24, 24, 4, 16}}));
  EXPECT_EQ(PngSize("icons/vantrel-32.png"), (std::pair<std::uint32_t, std::uint32_t>{32, 32}));
  EXPECT_EQ(PngSize("icons/help24.png"), (std::pair<std::uint32_t, std::uint32_t>{24, 24}));
}

}  // namespace
}  // namespace vantrel
