// JPEG to bitmap: the JPEG goes through temporary files in the preview's private directory,
// libjpeg decompresses it, our BMP writer stores the image and the bitmap is loaded from there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "temp_dir.h"
#include "wjpeg.h"

class QImage;

namespace vantrel {

// Converts `length` bytes of `buffer` from `start` (length 0: to the end of the buffer) into
// `bitmap`. The bytes pass through "~jpegbuf.jpg", which never stays behind. False when the
// bytes are no JPEG that can be shown, or a temporary file could not be written; `bitmap` is
// then unchanged, except that an unreadable bitmap file leaves it empty.
bool LoadFromBuffer(WJpeg& options, std::span<const std::uint8_t> buffer, QImage& bitmap,
                    const PreviewTempDir& temp, std::size_t start = 0, std::size_t length = 0);

// Converts the JPEG file at `path`. With a non-zero offset or length, the JPEG is the `length`
// bytes from `offset` inside the file (length 0: up to the end of the file), copied out into
// "~jpeglib.jpg" first. False as for LoadFromBuffer, and at once when the file cannot be opened.
bool LoadFromFile(WJpeg& options, const std::string& path, QImage& bitmap,
                  const PreviewTempDir& temp, std::int64_t offset = 0, std::int64_t length = 0);

}  // namespace vantrel
