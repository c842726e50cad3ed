// Windows BMP files into images. The common uncompressed 24-bit file (what cameras, scanners
// and our own JPEG conversion write) is read in one pass over the bytes; every other kind of
// BMP goes to Qt's reader. Both give the same image: Qt's reader takes such a file one row
// at a time through a device, which for a tall picture costs more than the pixels.
#pragma once

#include <QImage>
#include <cstdint>
#include <span>
#include <string>

namespace vantrel {

// The image in the bytes of a BMP file; a null image when they hold none.
QImage LoadBmp(std::span<const std::uint8_t> file);

// The image in the BMP file at `path`; a null image when it cannot be read or holds none.
QImage LoadBmpFile(const std::string& path);

}  // namespace vantrel
