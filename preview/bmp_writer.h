// Uncompressed Windows BMP files as the JPEG preview writes them: 24 bits per pixel without a
// palette, or 8 bits per pixel with 256 palette entries; rows bottom-up, each padded with zero
// bytes to a multiple of 4.
//
// The file is written in three steps, each opening the file anew: created with the two
// headers, then the palette appended, then the pixel rows appended. Every write is checked;
// a false result means the file is incomplete and must not be used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace vantrel {

inline constexpr std::uint32_t kBmpFileHeaderSize = 14;
inline constexpr std::uint32_t kBmpInfoHeaderSize = 40;
inline constexpr std::uint32_t kBmpPaletteEntrySize = 4;  // blue, green, red, 0
inline constexpr std::uint32_t kBmpFullPalette = 256;

struct BmpLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bitsPerPixel = 24;   // 24 or 8
  std::uint32_t paletteEntries = 0;  // 0 with 24 bits, 256 with 8 bits
  std::uint32_t rowWidth = 0;        // bytes per stored row, pad bytes included
  std::int32_t xPixelsPerMetre = 0;
  std::int32_t yPixelsPerMetre = 0;
};

// Bytes per stored row: width × components rounded up to a multiple of 4.
std::uint32_t BmpRowWidth(std::uint32_t width, std::uint32_t components);
std::uint32_t BmpPixelOffset(const BmpLayout& layout);
// 64-bit so that callers can see when an image is too big for the format's 32-bit field.
std::uint64_t BmpFileSize(const BmpLayout& layout);

// A palette of 256 entries, each blue, green, red, 0.
using BmpPalette = std::uint8_t[kBmpFullPalette][kBmpPaletteEntrySize];
void FillGreyRamp(BmpPalette& palette);

// Step 1: creates (or truncates) the file with the file header and the information header.
bool WriteBmpHeaders(const char* path, const BmpLayout& layout);
// Step 2: appends all 256 palette entries.
bool AppendBmpPalette(const char* path, const BmpPalette& palette);

// Step 3: opens the file for appending the pixel rows, bottom row first, each exactly
// rowWidth bytes. CloseBmpPixels reports whether every row reached the file.
std::FILE* OpenBmpPixels(const char* path);
bool WriteBmpRow(std::FILE* file, const std::uint8_t* row, std::size_t rowWidth);
bool CloseBmpPixels(std::FILE* file);

}  // namespace vantrel
