// Small JPEG files made in memory with libjpeg's compressor, for the preview's tests and
// benchmarks.
#pragma once

#include <cstdint>
#include <vector>

namespace vantrel::testing {

enum class JpegKind { Colour, Grey, Cmyk };
enum class JpegPattern {
  Gradient,    // smooth ramps, different per channel
  Photograph,  // ramps, soft shapes and sensor-like noise: costs a real decoder real work
  Solid,       // every pixel the colour `solid`
  TwoHalves,   // the top half `solid`, the bottom half `bottom`
};

struct JpegSpec {
  int width = 64;
  int height = 48;
  JpegKind kind = JpegKind::Colour;
  JpegPattern pattern = JpegPattern::Gradient;
  std::uint8_t solid[4] = {255, 0, 0, 0};  // R, G, B (or grey, or C, M, Y, K)
  std::uint8_t bottom[4] = {0, 0, 255, 0};
  int quality = 90;
  // JFIF density: unit 0 none, 1 dots per inch, 2 dots per centimetre.
  std::uint8_t densityUnit = 0;
  std::uint16_t xDensity = 1;
  std::uint16_t yDensity = 1;
};

std::vector<std::uint8_t> MakeJpeg(const JpegSpec& spec);

}  // namespace vantrel::testing
