// Our BMP pixel rows (and palettes) against those of an independent writer: djpeg -bmp from
// libjpeg-turbo's tools, run with the same scale, DCT method and colour options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jpeg_maker.h"
#include "jpeg_to_bmp.h"
#include "preview_files.h"
#include "run_program.h"
#include "temp_dir.h"

namespace vantrel {
namespace {

using testing::JpegKind;
using testing::JpegPattern;
using testing::JpegSpec;
using testing::Le32;

// One conversion described twice, as our options and as djpeg's arguments. The two must agree, or
// the comparison fails for a reason that has nothing to do with the writer.
struct DjpegCase {
  const char* name;
  JpegKind kind;
  WJpeg options;
  std::vector<std::string> djpegArgs;
};

// scale is the denominator, so 4 goes with "1/4". In the table dctMethod 1 pairs with int, 2 with
// fast and 3 with float.
WJpeg Options(int scale, int dctMethod = 1) {
  WJpeg o;
  o.scale = scale;
  o.dctMethod = dctMethod;
  return o;
}
WJpeg Grey() {
  WJpeg o;
  o.grayscale = true;
  return o;
}
WJpeg Quantized(bool onePass, bool dither) {
  WJpeg o;
  o.quantize = true;
  o.onePass = onePass;
  o.dither = dither;
  return o;
}

// Rows that leave out -dct or -dither rely on djpeg's defaults, the integer DCT and
// Floyd-Steinberg dithering.
const DjpegCase kCases[] = {
    {"colour_full", JpegKind::Colour, Options(1), {"-scale", "1/1", "-dct", "int"}},
    {"colour_half", JpegKind::Colour, Options(2), {"-scale", "1/2", "-dct", "int"}},
    {"colour_quarter", JpegKind::Colour, Options(4), {"-scale", "1/4", "-dct", "int"}},
    {"colour_eighth", JpegKind::Colour, Options(8), {"-scale", "1/8", "-dct", "int"}},
    {"grey_jpeg_quarter", JpegKind::Grey, Options(4), {"-scale", "1/4", "-dct", "int"}},
    {"colour_fast_dct", JpegKind::Colour, Options(1, 2), {"-dct", "fast"}},
    {"colour_float_dct", JpegKind::Colour, Options(1, 3), {"-dct", "float"}},
    {"colour_as_grey", JpegKind::Colour, Grey(), {"-grayscale", "-dct", "int"}},
    {"quantized_two_pass", JpegKind::Colour, Quantized(false, true), {"-colors", "256"}},
    {"quantized_one_pass", JpegKind::Colour, Quantized(true, true), {"-colors", "256", "-onepass"}},
    {"grey_jpeg_quantized", JpegKind::Grey, Quantized(false, true), {"-colors", "256"}},
    {"quantized_undithered",
     JpegKind::Colour,
     Quantized(false, false),
     {"-colors", "256", "-dither", "none"}},
};

TEST(DjpegCompare, PixelRowsMatchDjpeg) {
  if (!testing::ProgramOnPath("djpeg")) GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) not installed";
  PreviewTempDir scratch;
  const std::string jpegPath = scratch.Path() + "/in.jpg";
  const std::string oursPath = scratch.Path() + "/ours.bmp";
  const std::string theirsPath = scratch.Path() + "/djpeg.bmp";

  for (const DjpegCase& c : kCases) {
    SCOPED_TRACE(c.name);
    JpegSpec spec;
    spec.width = 333;  // odd sizes: pad bytes at every scale, partial blocks at the edges
    spec.height = 77;
    spec.kind = c.kind;
    spec.pattern = JpegPattern::Photograph;
    // A copy for each case, so the conversion works on its own options and the const table stays
    // as it is.
    WJpeg options = c.options;
    JpegToBmpResult result{};
    const auto ours =
        testing::ConvertToBmpFile(options, testing::MakeJpeg(spec), jpegPath, oursPath, &result);
    ASSERT_EQ(result, JpegToBmpResult::Written);

    std::vector<std::string> argv = {"djpeg", "-bmp"};
    argv.insert(argv.end(), c.djpegArgs.begin(), c.djpegArgs.end());
    argv.insert(argv.end(), {"-outfile", theirsPath, jpegPath});
    // Must stop the test on failure: djpeg.bmp from the case before would still be there and be
    // compared instead.
    ASSERT_EQ(testing::RunProgram(argv), 0);
    const auto theirs = testing::ReadBytes(theirsPath);

    // 54 bytes are the 14 of the file header and the 40 of the info header; the fields read below
    // at 10, 18 and 22 lie within them.
    ASSERT_GE(theirs.size(), 54u);
    EXPECT_EQ(Le32(ours, 18), Le32(theirs, 18)) << "width";
    EXPECT_EQ(Le32(ours, 22), Le32(theirs, 22)) << "height";
    // The field at 10 says where the pixels begin. Each file is read from its own start, so
    // different headers don't matter.
    const std::uint32_t ourPixels = Le32(ours, 10);
    const std::uint32_t theirPixels = Le32(theirs, 10);
    // std::equal is given no end for the second range, so equal lengths must be certain first. At
    // full scale in colour a row is 333 * 3 = 999 bytes, padded to 1000, and 77 rows make 77000.
    ASSERT_EQ(ours.size() - ourPixels, theirs.size() - theirPixels);
    EXPECT_TRUE(std::equal(ours.begin() + ourPixels, ours.end(), theirs.begin() + theirPixels))
        << "pixel rows differ";
    // Pixels starting at 54 leave no room for a palette. With 256 entries of four bytes they start
    // at 54 + 1024 = 1078, and the bytes between are compared if both files agree on that start.
    if (ourPixels == theirPixels && ourPixels > 54) {
      EXPECT_TRUE(std::equal(ours.begin() + 54, ours.begin() + ourPixels, theirs.begin() + 54))
          << "palettes differ";
    }
  }
}

}  // namespace
}  // namespace vantrel
