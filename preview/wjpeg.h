// Options and results of one JPEG-to-bitmap converter. A plain record: nothing derives from
// it and it owns nothing, so it has no virtual destructor.
#pragma once

#include <cstdint>

namespace vantrel {

struct WJpeg {
  // Image size from the JPEG header; set by each conversion that reads a header.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Grey output whatever the JPEG's colours.
  bool grayscale = false;
  // 2, 4 or 8 give 1/2, 1/4 or 1/8 of the image in each direction; any other value full size.
  std::int32_t scale = 1;
  // At most 256 colours: an 8-bit bitmap with a palette.
  bool quantize = false;
  // With quantize: one pass instead of two.
  bool onePass = false;
  // Floyd-Steinberg dithering when quantizing.
  bool dither = true;
  // Inverse DCT: 2 fast integer, 3 floating point, anything else slow accurate integer.
  std::int32_t dctMethod = 1;
  // Size of the produced bitmap; set after a successful decompression.
  std::uint32_t outputWidth = 0;
  std::uint32_t outputHeight = 0;
};

}  // namespace vantrel
