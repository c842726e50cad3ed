// The libjpeg part of the preview: decompresses a JPEG file and writes the image as a BMP file.
#pragma once

#include <cstdio>

#include "wjpeg.h"

namespace vantrel {

enum class JpegToBmpResult {
  Failed,       // libjpeg reported an error (not a JPEG, truncated, CMYK, ...): no BMP file
  WriteFailed,  // the image was decoded but the BMP file could not be written completely
  Written,
};

// Decodes `input` (open for byte reads, left open) with the options of `options`, writes the
// BMP file at `bmpPath` and fills in the size fields of `options` that it reaches.
// libjpeg's messages are never shown; warnings go to libjpeg's default output.
JpegToBmpResult ConvertJpegToBmp(WJpeg& options, std::FILE* input, const char* bmpPath);

}  // namespace vantrel
