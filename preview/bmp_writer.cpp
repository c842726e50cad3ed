/*
 * Writes an uncompressed BMP file front to back in separate steps that share nothing but the path.
 * The header step creates or empties the file; the palette and pixel steps open it again for
 * appending, so the order of the calls is the order of the bytes. Nothing seeks back, so the
 * headers take their offsets and sizes from the layout before a pixel exists.
 */
#include "bmp_writer.h"

namespace vantrel {
namespace {

constexpr std::size_t kHeaderBufferSize = 2048;
constexpr std::size_t kPixelBufferSize = 32768;

void Put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

// Lowest byte first whatever the processor's own order: 0x00000436 becomes 36 04 00 00.
void Put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::FILE* OpenBuffered(const char* path, const char* mode, std::size_t bufferSize) {
  std::FILE* file = std::fopen(path, mode);
  // Has to come before the first read or write on the stream.
  if (file != nullptr) std::setvbuf(file, nullptr, _IOFBF, bufferSize);
  return file;
}

// Closes the file and says whether everything written to it arrived.
bool CloseChecked(std::FILE* file) {
  // Read before fclose, which ends the stream; fclose writes out what is still buffered, so a full
  // disk may show only there.
  bool ok = std::ferror(file) == 0;
  if (std::fclose(file) != 0) ok = false;
  return ok;
}

bool WriteWholeFile(const char* path, const char* mode, const std::uint8_t* data,
                    std::size_t size) {
  std::FILE* file = OpenBuffered(path, mode, kHeaderBufferSize);
  if (file == nullptr) return false;
  bool ok = std::fwrite(data, 1, size, file) == size;
  // Closing comes first in the expression, so a short write still releases the file.
  return CloseChecked(file) && ok;
}

}  // namespace

// Rows are padded to a multiple of four bytes: 5 pixels of 3 components are 15 bytes, stored as
// 16. The sum must fit 32 bits, which the caller ensures.
std::uint32_t BmpRowWidth(std::uint32_t width, std::uint32_t components) {
  std::uint32_t bytes = width * components;
  return (bytes + 3) & ~std::uint32_t{3};
}

std::uint32_t BmpPixelOffset(const BmpLayout& layout) {
  return kBmpFileHeaderSize + kBmpInfoHeaderSize + kBmpPaletteEntrySize * layout.paletteEntries;
}

std::uint64_t BmpFileSize(const BmpLayout& layout) {
  // Widened before multiplying, so the product does not wrap at 32 bits.
  return BmpPixelOffset(layout) + std::uint64_t{layout.rowWidth} * layout.height;
}

void FillGreyRamp(BmpPalette& palette) {
  for (std::uint32_t i = 0; i < kBmpFullPalette; ++i) {
    auto grey = static_cast<std::uint8_t>(i);
    palette[i][0] = grey;
    palette[i][1] = grey;
    palette[i][2] = grey;
    palette[i][3] = 0;
  }
}

bool WriteBmpHeaders(const char* path, const BmpLayout& layout) {
  std::uint8_t headers[kBmpFileHeaderSize + kBmpInfoHeaderSize] = {};

  std::uint8_t* file = headers;
  file[0] = 'B';
  file[1] = 'M';
  const std::uint32_t fileSize = static_cast<std::uint32_t>(BmpFileSize(layout));
  Put32(file + 2, fileSize);
  Put16(file + 6, 0);  // reserved
  Put16(file + 8, 0);  // reserved
  const std::uint32_t pixelOffset = BmpPixelOffset(layout);
  Put32(file + 10, pixelOffset);

  std::uint8_t* info = headers + kBmpFileHeaderSize;
  const std::uint32_t infoSize = kBmpInfoHeaderSize;
  Put32(info + 0, infoSize);
  const std::uint32_t width = layout.width;
  Put32(info + 4, width);
  const std::uint32_t heightBottomUp = layout.height;  // positive: bottom row first
  Put32(info + 8, heightBottomUp);
  const std::uint16_t planes = 1;
  Put16(info + 12, planes);
  Put16(info + 14, layout.bitsPerPixel);
  const std::uint32_t compression = 0;  // none
  Put32(info + 16, compression);
  const std::uint32_t imageSize = 0;  // may be left open without compression
  Put32(info + 20, imageSize);
  Put32(info + 24, static_cast<std::uint32_t>(layout.xPixelsPerMetre));
  Put32(info + 28, static_cast<std::uint32_t>(layout.yPixelsPerMetre));
  const std::uint32_t coloursUsed = layout.paletteEntries;
  Put32(info + 32, coloursUsed);
  const std::uint32_t importantColours = 0;  // all
  Put32(info + 36, importantColours);

  return WriteWholeFile(path, "wb", headers, sizeof headers);
}

// Appends the full palette whatever the layout said, so paletteEntries must have been
// kBmpFullPalette or the pixel offset in the header is wrong.
bool AppendBmpPalette(const char* path, const BmpPalette& palette) {
  return WriteWholeFile(path, "ab", &palette[0][0], kBmpPaletteEntrySize * kBmpFullPalette);
}

std::FILE* OpenBmpPixels(const char* path) {
  return OpenBuffered(path, "ab", kPixelBufferSize);
}

// The row goes out as given: padding included, bottom row first. True may mean only buffered;
// CloseBmpPixels gives the final result.
bool WriteBmpRow(std::FILE* file, const std::uint8_t* row, std::size_t rowWidth) {
  return std::fwrite(row, 1, rowWidth, file) == rowWidth;
}

bool CloseBmpPixels(std::FILE* file) {
  return CloseChecked(file);
}

}  // namespace vantrel
