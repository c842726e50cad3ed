// The BMP files written from JPEGs: header fields, sizes, palette, row order and padding.
#include "jpeg_to_bmp.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "jpeg_maker.h"
#include "preview_files.h"
#include "temp_dir.h"

namespace vantrel {
namespace {

using testing::ConvertToBmpFile;
using testing::JpegKind;
using testing::JpegPattern;
using testing::JpegSpec;
using testing::Le16;
using testing::Le32;
using testing::MakeJpeg;

// The fixture object is made anew for each test, so scratch_ starts out as a fresh directory.
// Conversions within one test reuse the names in.jpg and out.bmp. ConvertToBmpFile removes the old
// bitmap first, so BmpWritten() speaks of the latest conversion only.
class JpegToBmp : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> Convert(WJpeg& options, const JpegSpec& spec,
                                    JpegToBmpResult* result = nullptr) {
    return ConvertToBmpFile(options, MakeJpeg(spec), scratch_.Path() + "/in.jpg",
                            scratch_.Path() + "/out.bmp", result);
  }
  bool BmpWritten() const { return std::filesystem::exists(scratch_.Path() + "/out.bmp"); }

  PreviewTempDir scratch_;
};

// One JPEG and the bitmap expected from it. The output sides are the JPEG's sides divided by the
// scale and rounded up, rowWidth is the stored row in bytes after padding to a multiple of 4, and
// fileSize is pixelOffset + rowWidth * outHeight.
struct LayoutCase {
  const char* name;
  int width, height;
  JpegKind kind;
  int scale;
  std::uint32_t outWidth, outHeight;
  std::uint16_t bitsPerPixel;
  std::uint32_t rowWidth;
  std::uint32_t pixelOffset;
  std::uint32_t fileSize;
};

// The eighth-size row: 100 / 8 and 10 / 8 round up to 13 and 2, 13 pixels take 39 bytes, padding
// makes 40, and 54 + 2 * 40 = 134. The grey row has 50 bytes padded to 52, and its pixels start at
// 1078 because 256 palette entries of 4 bytes follow the 54 header bytes. Scales other than 1, 2,
// 4 and 8 are expected to give the full size: 33 * 3 = 99, padded to 100, and 54 + 7 * 100 = 754.
const LayoutCase kLayouts[] = {
    {"colour_640x480_quarter", 640, 480, JpegKind::Colour, 4, 160, 120, 24, 480, 54, 57654},
    {"colour_100x10_full_no_pad", 100, 10, JpegKind::Colour, 1, 100, 10, 24, 300, 54, 3054},
    {"colour_100x10_eighth_one_pad_byte", 100, 10, JpegKind::Colour, 8, 13, 2, 24, 40, 54, 134},
    {"grey_100x10_half", 100, 10, JpegKind::Grey, 2, 50, 5, 8, 52, 1078, 1078 + 52 * 5},
    {"colour_scale_3_is_full", 33, 7, JpegKind::Colour, 3, 33, 7, 24, 100, 54, 754},
    {"colour_scale_5_is_full", 33, 7, JpegKind::Colour, 5, 33, 7, 24, 100, 54, 754},
    {"colour_scale_6_is_full", 33, 7, JpegKind::Colour, 6, 33, 7, 24, 100, 54, 754},
    {"colour_scale_7_is_full", 33, 7, JpegKind::Colour, 7, 33, 7, 24, 100, 54, 754},
    {"colour_scale_0_is_full", 33, 7, JpegKind::Colour, 0, 33, 7, 24, 100, 54, 754},
    {"colour_scale_16_is_full", 33, 7, JpegKind::Colour, 16, 33, 7, 24, 100, 54, 754},
};

TEST_F(JpegToBmp, HeadersMatchTheImage) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.name);
    // The conversion writes sizes back into the options, so each case needs its own object;
    // otherwise the checks on width and outputWidth could pass on values from the case before.
    WJpeg options;
    options.scale = c.scale;
    JpegToBmpResult result{};
    JpegSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.kind = c.kind;
    const auto bmp = Convert(options, spec, &result);
    ASSERT_EQ(result, JpegToBmpResult::Written);
    // This has to be an ASSERT: the plain bmp[...] reads below are not bounds-checked and rely on
    // the file having exactly this size.
    ASSERT_EQ(bmp.size(), c.fileSize);

    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(bmp, 2), c.fileSize);
    EXPECT_EQ(Le32(bmp, 6), 0u);  // both reserved fields
    EXPECT_EQ(Le32(bmp, 10), c.pixelOffset);
    EXPECT_EQ(Le32(bmp, 14), 40u);
    EXPECT_EQ(Le32(bmp, 18), c.outWidth);
    EXPECT_EQ(Le32(bmp, 22), c.outHeight);
    EXPECT_EQ(Le16(bmp, 26), 1);
    EXPECT_EQ(Le16(bmp, 28), c.bitsPerPixel);
    EXPECT_EQ(Le32(bmp, 30), 0u);  // no compression
    EXPECT_EQ(Le32(bmp, 34), 0u);  // image size left open
    EXPECT_EQ(Le32(bmp, 38), 0u);  // no JFIF density in centimetres
    EXPECT_EQ(Le32(bmp, 42), 0u);
    // Number of palette entries: all 256 are announced for 8-bit output, while 24-bit output has
    // no palette and says 0.
    EXPECT_EQ(Le32(bmp, 46), c.bitsPerPixel == 8 ? 256u : 0u);
    EXPECT_EQ(Le32(bmp, 50), 0u);

    // width and height report the JPEG's own size, outputWidth and outputHeight the scaled one, so
    // for 640 x 480 at scale 4 they hold 640, 480, 160 and 120.
    EXPECT_EQ(options.width, static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(options.height, static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(options.outputWidth, c.outWidth);
    EXPECT_EQ(options.outputHeight, c.outHeight);

    // Pad bytes are zero in every row.
    const std::uint32_t used = c.outWidth * (c.bitsPerPixel / 8);
    // With 13 colour pixels `used` is 39 and only byte 39 of each 40-byte row is checked. Where
    // the pixels fill the row, as with 100 pixels in 300 bytes, the inner loop has nothing to do.
    for (std::uint32_t row = 0; row < c.outHeight; ++row) {
      for (std::uint32_t i = used; i < c.rowWidth; ++i) {
        ASSERT_EQ(bmp[c.pixelOffset + row * c.rowWidth + i], 0) << "row " << row;
      }
    }
  }
}

TEST_F(JpegToBmp, GreyOutputCarriesTheGreyRamp) {
  // There are two ways to 8-bit grey output: a JPEG that is grey already, and a colour JPEG
  // converted with the grayscale option. Both must give the same header and palette.
  for (bool fromColour : {false, true}) {
    SCOPED_TRACE(fromColour ? "colour JPEG with grayscale option" : "grey JPEG");
    WJpeg options;
    options.grayscale = fromColour;
    JpegSpec spec;
    spec.kind = fromColour ? JpegKind::Colour : JpegKind::Grey;
    const auto bmp = Convert(options, spec);
    // 54 header bytes and 256 * 4 palette bytes must be there before the entries are read.
    ASSERT_GE(bmp.size(), 1078u);
    EXPECT_EQ(Le16(bmp, 28), 8);
    EXPECT_EQ(Le32(bmp, 10), 1078u);
    for (std::uint32_t i = 0; i < 256; ++i) {
      const std::size_t at = 54 + 4 * i;
      // An entry is stored as blue, green, red and a zero byte, so entry 5 reads as 0x00050505.
      ASSERT_EQ(Le32(bmp, at), i | i << 8 | i << 16) << "entry " << i;
    }
  }
}

TEST_F(JpegToBmp, ColourPixelsAreStoredBlueGreenRedBottomUp) {
  // A red top half over a blue bottom half: the file's first row is the image's bottom row.
  JpegSpec halves;
  halves.pattern = JpegPattern::TwoHalves;
  halves.width = 16;
  halves.height = 32;
  halves.quality = 100;
  WJpeg options;
  const auto bmp = Convert(options, halves);
  // 16 pixels of 3 bytes make 48, already a multiple of 4, so there is no padding and row 31
  // starts at 54 + 48 * 31. The two rows looked at are the outermost ones, far from the edge
  // between the halves, where the compression could mix the colours.
  ASSERT_EQ(bmp.size(), 54u + 48u * 32u);
  const std::size_t firstStored = 54;
  const std::size_t lastStored = 54 + 48 * 31;
  // JPEG is lossy even at quality 100, so the colours are compared with a small margin instead of
  // exactly.
  EXPECT_GE(bmp[firstStored + 0], 250);  // blue
  EXPECT_LE(bmp[firstStored + 1], 5);    // green
  EXPECT_LE(bmp[firstStored + 2], 5);    // red
  EXPECT_LE(bmp[lastStored + 0], 5);
  EXPECT_LE(bmp[lastStored + 1], 5);
  EXPECT_GE(bmp[lastStored + 2], 250);
}

TEST_F(JpegToBmp, QuantizedOutputUsesTheColourMapAsPalette) {
  WJpeg options;
  options.quantize = true;
  JpegSpec red;
  red.pattern = JpegPattern::Solid;
  red.width = 16;
  red.height = 16;
  red.quality = 100;
  for (bool onePass : {false, true}) {
    SCOPED_TRACE(onePass ? "one pass" : "two passes");
    options.onePass = onePass;
    const auto bmp = Convert(options, red);
    // One byte per pixel and 16 pixels per row need no padding, so the pixels add just 16 * 16
    // bytes to the 1078 of headers and palette.
    ASSERT_EQ(bmp.size(), 1078u + 16u * 16u);
    EXPECT_EQ(Le16(bmp, 28), 8);
    EXPECT_EQ(Le32(bmp, 46), 256u);
    // Which index stands for red is up to the quantizer, so the test follows the first pixel's
    // index into the palette and checks the colour found there. The limits are wide because a
    // reduced colour map need not contain the exact red.
    const std::uint8_t index = bmp[1078];
    const std::size_t entry = 54 + 4 * std::size_t{index};
    EXPECT_LE(bmp[entry + 0], 40);   // blue
    EXPECT_LE(bmp[entry + 1], 40);   // green
    EXPECT_GE(bmp[entry + 2], 200);  // red
    EXPECT_EQ(bmp[entry + 3], 0);
  }
}

TEST_F(JpegToBmp, DensityInCentimetresBecomesPixelsPerMetre) {
  struct Case {
    std::uint8_t unit;
    std::uint32_t x, y;
  };
  // The JPEG says 30 by 40 in every case and only the unit changes. Per centimetre (2) it becomes
  // 30 * 100 = 3000 and 40 * 100 = 4000 per metre; per inch (1) and without a unit (0) both header
  // fields are expected to stay 0.
  for (Case c : {Case{2, 3000, 4000}, Case{1, 0, 0}, Case{0, 0, 0}}) {
    SCOPED_TRACE(int{c.unit});
    JpegSpec spec;
    spec.densityUnit = c.unit;
    spec.xDensity = 30;
    spec.yDensity = 40;
    WJpeg options;
    const auto bmp = Convert(options, spec);
    EXPECT_EQ(Le32(bmp, 38), c.x);
    EXPECT_EQ(Le32(bmp, 42), c.y);
  }
}

TEST_F(JpegToBmp, CmykAndNonJpegInputFailWithoutWritingABitmap) {
  JpegSpec cmyk;
  cmyk.kind = JpegKind::Cmyk;
  const std::vector<std::uint8_t> text = {'H', 'e', 'l', 'l', 'o', '\r', '\n'};
  auto truncatedHeader = MakeJpeg(JpegSpec{});
  // Twenty bytes hold the start marker (2) and the JFIF segment (18), so the data ends before the
  // frame header that would give the image size.
  truncatedHeader.resize(20);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {{"cmyk", MakeJpeg(cmyk)},
                        {"text", text},
                        {"empty", {}},
                        {"header cut short", truncatedHeader}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WJpeg options;
    JpegToBmpResult result{};
    ConvertToBmpFile(options, c.bytes, scratch_.Path() + "/in.jpg", scratch_.Path() + "/out.bmp",
                     &result);
    EXPECT_EQ(result, JpegToBmpResult::Failed);
    // ConvertToBmpFile deletes out.bmp before converting, so a bitmap found here could only come
    // from this case.
    EXPECT_FALSE(BmpWritten());
    EXPECT_EQ(options.outputWidth, 0u);
  }
}

TEST_F(JpegToBmp, UnwritableBitmapIsReportedAsAWriteFailure) {
  WJpeg options;
  JpegToBmpResult result{};
  // The JPEG is a good one, so the missing folder in the output path is the only thing that can go
  // wrong. That keeps WriteFailed apart from Failed, which stands for input that cannot be
  // converted.
  ConvertToBmpFile(options, MakeJpeg(JpegSpec{}), scratch_.Path() + "/in.jpg",
                   scratch_.Path() + "/no such folder/out.bmp", &result);
  EXPECT_EQ(result, JpegToBmpResult::WriteFailed);
}

}  // namespace
}  // namespace vantrel
