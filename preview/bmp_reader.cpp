#include "bmp_reader.h"

#include <QByteArrayView>
#include <QFile>
#include <cstdlib>
#include <limits>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define VANTREL_BMP_SSSE3 1
#endif

#include "bmp_writer.h"

namespace vantrel {
namespace {

#ifdef VANTREL_BMP_SSSE3
// Four pixels at a time where the processor has SSSE3: twelve bytes B G R into four opaque
// RGB32 words, as qRgb makes them. Returns the pixels done; sixteen bytes are loaded for
// every twelve, so it stops where fewer than sixteen of the `readable` bytes are left.
__attribute__((target("ssse3"))) std::uint32_t RowInBlocks(const std::uint8_t* source,
                                                           std::uint32_t columns,
                                                           std::size_t readable, QRgb* target) {
  const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  std::uint32_t x = 0;
  for (; x + 4 <= columns && std::size_t{3} * x + 16 <= readable; x += 4) {
    const __m128i bgr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 3 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + x),
                     _mm_or_si128(_mm_shuffle_epi8(bgr, order), opaque));
  }
  return x;
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

// Larger pictures go to Qt's reader, which applies its own limits to them.
constexpr std::uint64_t kMostPixels = std::uint64_t{16} << 20;

std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::int32_t I32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(U32(p));
}

// The uncompressed 24-bit file with a 40-byte info header and all its rows present, as Qt's
// reader gives it: RGB32, rows bottom-up unless the height is negative, the file's pixels per
// metre set as they stand. A null image for every other file.
QImage LoadUncompressed24(std::span<const std::uint8_t> file) {
  if (file.size() < kBmpFileHeaderSize + kBmpInfoHeaderSize) return {};
  const std::uint8_t* const b = file.data();
  if (b[0] != 'B' || b[1] != 'M') return {};
  const std::uint32_t pixelOffset = U32(b + 10);
  const std::uint8_t* const info = b + kBmpFileHeaderSize;
  const std::int32_t width = I32(info + 4);
  const std::int32_t height = I32(info + 8);
  if (U32(info) != kBmpInfoHeaderSize || U16(info + 12) != 1 || U16(info + 14) != 24 ||
      U32(info + 16) != 0 || width <= 0 || height == 0 ||
      height == std::numeric_limits<std::int32_t>::min()) {
    return {};
  }
  const auto rows = static_cast<std::uint32_t>(std::abs(height));
  const auto columns = static_cast<std::uint32_t>(width);
  if (std::uint64_t{columns} * rows > kMostPixels) return {};
  // At most kMostPixels wide here, so the row's bytes fit the writer's 32-bit arithmetic.
  const std::uint64_t stride = BmpRowWidth(columns, 3);
  if (pixelOffset < kBmpFileHeaderSize + kBmpInfoHeaderSize ||
      pixelOffset + stride * rows > file.size()) {
    return {};
  }
  QImage image(width, static_cast<int>(rows), QImage::Format_RGB32);
  if (image.isNull()) return {};
  for (std::uint32_t row = 0; row < rows; ++row) {
    const std::uint8_t* source = b + pixelOffset + stride * row;
    const int line = height > 0 ? static_cast<int>(rows - 1 - row) : static_cast<int>(row);
    auto* target = reinterpret_cast<QRgb*>(image.scanLine(line));
    std::uint32_t x = 0;
#ifdef VANTREL_BMP_SSSE3
    if (HasSsse3()) {
      x = RowInBlocks(source, columns, static_cast<std::size_t>(b + file.size() - source), target);
      source += std::size_t{3} * x;
    }
#endif
    for (; x < columns; ++x, source += 3) {
      target[x] = qRgb(source[2], source[1], source[0]);
    }
  }
  image.setDotsPerMeterX(I32(info + 24));
  image.setDotsPerMeterY(I32(info + 28));
  return image;
}

}  // namespace

QImage LoadBmp(std::span<const std::uint8_t> file) {
  QImage image = LoadUncompressed24(file);
  if (image.isNull() && !file.empty()) {
    image.loadFromData(QByteArrayView(file.data(), static_cast<qsizetype>(file.size())), "BMP");
  }
  return image;
}

QImage LoadBmpFile(const std::string& path) {
  QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return LoadBmp(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                           static_cast<std::size_t>(bytes.size())));
}

}  // namespace vantrel
