/*
 * Draws synthetic images and compresses them to JPEG in memory with libjpeg. MakeJpeg sets up the
 * compressor from the spec, then has FillRow compute one scanline at a time and passes it on, so
 * only a single raw row is held. The noise generator starts from a fixed seed in every call and
 * runs on from row to row, so equal specs draw the same noise.
 */
#include "jpeg_maker.h"

#include <cstdio>
#include <cstdlib>
#include <random>

#include <jpeglib.h>

namespace vantrel::testing {
namespace {

int Components(JpegKind kind) {
  switch (kind) {
    case JpegKind::Grey:
      return 1;
    case JpegKind::Cmyk:
      return 4;
    case JpegKind::Colour:
      break;
  }
  return 3;
}

// The cast alone would wrap: in the photograph pattern the fourth channel can reach 200 + 45 + 12
// + 12 = 269, which would come out as 13.
std::uint8_t Clamp(int v) {
  return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

void FillRow(const JpegSpec& spec, int y, int components, std::mt19937& noise,
             std::vector<std::uint8_t>& row) {
  std::uniform_int_distribution<int> grain(-12, 12);
  for (int x = 0; x < spec.width; ++x) {
    for (int c = 0; c < components; ++c) {
      int v = 0;
      switch (spec.pattern) {
        case JpegPattern::Solid:
          v = spec.solid[c];
          break;
        case JpegPattern::TwoHalves:
          v = y < spec.height / 2 ? spec.solid[c] : spec.bottom[c];
          break;
        case JpegPattern::Gradient:
          // Even channels rise from left to right, odd ones from top to bottom, and the XOR keeps
          // channels of the same direction apart: at the right edge channel 0 is 255 and channel 2
          // is 255 ^ 80 = 175. A side of one pixel divides by 1 instead of 0.
          v = (c % 2 == 0 ? x * 255 / (spec.width > 1 ? spec.width - 1 : 1)
                          : y * 255 / (spec.height > 1 ? spec.height - 1 : 1)) ^
              (c * 40);
          break;
        case JpegPattern::Photograph: {
          const int dx = x - spec.width / 2 - c * spec.width / 10;
          const int dy = y - spec.height / 3;
          const long long r2 = static_cast<long long>(dx) * dx + static_cast<long long>(dy) * dy;
          // The square of a third of the width: pixels closer to the centre than that belong to
          // the disc, the others to the sky. The centre moves right by a tenth of the width per
          // channel, which gives the disc coloured edges.
          const long long big = static_cast<long long>(spec.width) * spec.width / 9;
          const int sky = 200 - y * 120 / spec.height + c * 15;
          v = (r2 < big ? 60 + c * 50 : sky) + ((x / 7 + y / 5) % 3) * 6 + grain(noise);
          break;
        }
      }
      row[static_cast<std::size_t>(x * components + c)] = Clamp(v);
    }
  }
}

}  // namespace

std::vector<std::uint8_t> MakeJpeg(const JpegSpec& spec) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);  // a failure here is a broken test: exit is fine
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  // With a null buffer libjpeg allocates the memory itself, and `out` and `outSize` are final only
  // after jpeg_finish_compress. Destroying the compressor does not release it, hence the copy and
  // the free() at the end.
  jpeg_mem_dest(&cinfo, &out, &outSize);

  const int components = Components(spec.kind);
  cinfo.image_width = static_cast<JDIMENSION>(spec.width);
  cinfo.image_height = static_cast<JDIMENSION>(spec.height);
  cinfo.input_components = components;
  cinfo.in_color_space = spec.kind == JpegKind::Grey   ? JCS_GRAYSCALE
                         : spec.kind == JpegKind::Cmyk ? JCS_CMYK
                                                       : JCS_RGB;
  // Needs in_color_space to be set already, and resets quality and density, so those have to
  // follow it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, spec.quality, TRUE);
  cinfo.density_unit = spec.densityUnit;
  cinfo.X_density = spec.xDensity;
  cinfo.Y_density = spec.yDensity;
  jpeg_start_compress(&cinfo, TRUE);

  std::mt19937 noise(12345);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(spec.width * components));
  while (cinfo.next_scanline < cinfo.image_height) {
    FillRow(spec, static_cast<int>(cinfo.next_scanline), components, noise, row);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);

  std::vector<std::uint8_t> bytes(out, out + outSize);
  std::free(out);
  return bytes;
}

}  // namespace vantrel::testing
