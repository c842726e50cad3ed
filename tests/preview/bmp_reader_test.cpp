#include "bmp_reader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArrayView>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {
namespace {

void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  Put16(out, at, v);
  Put16(out, at + 2, v >> 16);
}

struct BmpSpec {
  std::string name;
  std::int32_t width;
  std::int32_t height;  // negative: rows top-down
  std::uint16_t bits = 24;
  std::uint32_t gap = 0;       // bytes between the headers (and palette) and the pixels
  std::int32_t metres = 2835;  // pixels per metre, both ways
  std::size_t cut = 0;         // bytes missing at the end
};

// A BMP file with a 40-byte info header whose pixel bytes count up from the file's size.
std::vector<std::uint8_t> MakeBmp(const BmpSpec& spec) {
  const std::uint32_t rows =
      static_cast<std::uint32_t>(spec.height < 0 ? -spec.height : spec.height);
  const std::uint32_t stride = (static_cast<std::uint32_t>(spec.width) * spec.bits + 31) / 32 * 4;
  const std::uint32_t palette = spec.bits == 8 ? 256 * 4 : 0;
  const std::uint32_t offset = 54 + palette + spec.gap;
  std::vector<std::uint8_t> out(offset + stride * rows);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<std::uint32_t>(out.size()));
  Put32(out, 10, offset);
  Put32(out, 14, 40);
  Put32(out, 18, static_cast<std::uint32_t>(spec.width));
  Put32(out, 22, static_cast<std::uint32_t>(spec.height));
  Put16(out, 26, 1);
  Put16(out, 28, spec.bits);
  Put32(out, 38, static_cast<std::uint32_t>(spec.metres));
  Put32(out, 42, static_cast<std::uint32_t>(spec.metres));
  for (std::uint32_t i = 0; i < 256 && palette > 0; ++i) {
    Put32(out, 54 + 4 * i, i * 0x010203u);
  }
  for (std::size_t i = offset; i < out.size(); ++i) {
    out[i] = static_cast<std::uint8_t>(i * 7 + out.size());
  }
  out.resize(out.size() - spec.cut);
  return out;
}

// Qt's own reading of the same bytes is what the window showed before, and must still show.
TEST(BmpReader, GivesWhatQtsReaderGives) {
  const BmpSpec specs[] = {
      {"one pixel", 1, 1},
      {"widths with every row padding", 2, 3},
      {"three wide", 3, 2},
      {"five wide", 5, 4},
      {"tall and narrow", 64, 700},
      {"wide, four pixels at a time and a few more", 37, 3},
      {"wide, rows top-down", 38, -3},
      {"rows top-down", 7, -5},
      {"a gap before the pixels", 6, 3, 24, 10},
      {"no pixels per metre", 4, 4, 24, 0, 0},
      {"odd pixels per metre", 4, 4, 24, 0, 1},
      {"the last row cut short", 6, 4, 24, 0, 2835, 5},
      {"8 bits with a palette", 9, 5, 8},
      {"rows top-down with 8 bits", 9, -5, 8},
  };
  for (const BmpSpec& spec : specs) {
    SCOPED_TRACE(spec.name);
    const std::vector<std::uint8_t> file = MakeBmp(spec);
    QImage qt;
    qt.loadFromData(QByteArrayView(file.data(), static_cast<qsizetype>(file.size())), "BMP");
    const QImage ours = LoadBmp(file);
    EXPECT_EQ(ours.isNull(), qt.isNull());
    // A cut file goes to Qt's reader, whose missing rows are whatever its memory held.
    if (spec.cut == 0) {
      ASSERT_FALSE(ours.isNull());
    }
    if (spec.cut > 0 || qt.isNull()) continue;
    EXPECT_EQ(ours.format(), qt.format());
    EXPECT_EQ(ours.size(), qt.size());
    EXPECT_EQ(ours, qt);
    EXPECT_EQ(ours.dotsPerMeterX(), qt.dotsPerMeterX());
    EXPECT_EQ(ours.dotsPerMeterY(), qt.dotsPerMeterY());
  }
}

TEST(BmpReader, NoImageInBytesThatHoldNone) {
  EXPECT_TRUE(LoadBmp({}).isNull());
  const std::vector<std::uint8_t> text = {'B', 'M', 'x', 'y'};
  EXPECT_TRUE(LoadBmp(text).isNull());
  EXPECT_TRUE(LoadBmpFile("/nonexistent/vantrel/none.bmp").isNull());
}

}  // namespace
}  // namespace vantrel
