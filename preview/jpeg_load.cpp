/*
 * Turns JPEG bytes or a JPEG file into a QImage by way of temporary files. LoadFromBuffer stores
 * the chosen bytes and hands that file to LoadFromFile, which first cuts out a byte range if
 * asked, then converts to a BMP file and loads it. The file names are fixed for each
 * PreviewTempDir, so two conversions sharing one must not overlap.
 */
#include "jpeg_load.h"

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "bmp_reader.h"
#include "jpeg_to_bmp.h"
#include "platform.h"

namespace vantrel {
namespace {

// Used when the size of the file to cut from cannot be found.
constexpr std::int64_t kCutLengthWithoutSize = 524288;

void RemoveIfPresent(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

bool WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // An empty input still creates the file. Buffered bytes may reach the disk only at fclose, so
  // its result counts as well.
  bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0) ok = false;
  return ok;
}

std::int64_t FileSizeOr(const std::string& path, std::int64_t fallback) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  return error ? fallback : static_cast<std::int64_t>(size);
}

enum class CutResult { SourceUnreadable, WriteFailed, Copied };

// Copies up to `length` bytes from `offset` of `source` into `target` (fewer when the source
// ends first).
CutResult CutOut(const std::string& source, std::int64_t offset, std::int64_t length,
                 const std::string& target) {
  std::FILE* in = std::fopen(source.c_str(), "rb");
  if (in == nullptr) return CutResult::SourceUnreadable;
  // The full file size is only an upper bound here: with a non-zero offset fewer bytes remain, and
  // the short read below ends the loop.
  if (length == 0) length = FileSizeOr(source, kCutLengthWithoutSize);
  std::FILE* out = nullptr;
  // The target is created only after the seek succeeds. A failed seek leaves out null and is
  // reported as WriteFailed, as a read error is.
  bool ok = platform::SeekTo(in, offset) && (out = std::fopen(target.c_str(), "wb")) != nullptr;
  std::vector<char> block(65536);
  while (ok && length > 0) {
    std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(length, static_cast<std::int64_t>(block.size())));
    std::size_t got = std::fread(block.data(), 1, want, in);
    ok = std::fwrite(block.data(), 1, got, out) == got && std::ferror(in) == 0;
    if (got < want) break;
    length -= static_cast<std::int64_t>(got);
  }
  std::fclose(in);
  if (out != nullptr && std::fclose(out) != 0) ok = false;
  return ok ? CutResult::Copied : CutResult::WriteFailed;
}

}  // namespace

bool LoadFromBuffer(WJpeg& options, std::span<const std::uint8_t> buffer, QImage& bitmap,
                    const PreviewTempDir& temp, std::size_t start, std::size_t length) {
  // Never read outside the buffer, whatever the caller asks for.
  if (start > buffer.size()) start = buffer.size();
  // Comparing with the remainder avoids the overflow that start + length could cause. With 1000
  // bytes, start 900 and length 200, the length becomes 100.
  if (length == 0 || length > buffer.size() - start) length = buffer.size() - start;

  const std::string& jpegPath = temp.JpegBufferPath();
  bool result = false;
  // Offset and length keep their default 0 in the call below, so the file is read directly and no
  // cut is made.
  if (WriteBytes(jpegPath, buffer.data() + start, length)) {
    result = LoadFromFile(options, jpegPath, bitmap, temp);
  }
  RemoveIfPresent(jpegPath);
  return result;
}

bool LoadFromFile(WJpeg& options, const std::string& path, QImage& bitmap,
                  const PreviewTempDir& temp, std::int64_t offset, std::int64_t length) {
  std::string source = path;
  if (offset != 0 || length != 0) {
    switch (CutOut(path, offset, length, temp.JpegCutPath())) {
      case CutResult::SourceUnreadable:
        return false;
      case CutResult::WriteFailed:
        RemoveIfPresent(temp.JpegCutPath());
        return false;
      case CutResult::Copied:
        source = temp.JpegCutPath();
        break;
    }
  }

  std::FILE* input = std::fopen(source.c_str(), "rb");
  if (input == nullptr) return false;
  const std::string& bmpPath = temp.BitmapPath();
  const JpegToBmpResult converted = ConvertJpegToBmp(options, input, bmpPath.c_str());
  // ConvertJpegToBmp leaves the input open. It must be closed before the removals below, since
  // Windows normally refuses to delete an open file.
  std::fclose(input);

  bool result = false;
  // After WriteFailed an incomplete BMP file may exist; it is not loaded, so bitmap keeps its old
  // image.
  if (converted == JpegToBmpResult::Written) {
    // Like any bitmap load by name: an unreadable file leaves the bitmap empty.
    bitmap = LoadBmpFile(bmpPath);
    result = !bitmap.isNull();
  }
  RemoveIfPresent(bmpPath);
  RemoveIfPresent(temp.JpegCutPath());
  return result;
}

}  // namespace vantrel
