// File helpers shared by the preview tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "jpeg_to_bmp.h"
#include "wjpeg.h"

namespace vantrel::testing {

// A file that cannot be opened gives an empty vector, the same as an empty file; callers see a
// missing bitmap as no bytes.
inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::uint8_t block[65536];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
      bytes.insert(bytes.end(), block, block + n);
    std::fclose(f);
  }
  return bytes;
}

inline bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose() comes first so that the file is closed even after a short write. Its result counts
  // because buffered data may fail to reach the disk only at this point.
  return std::fclose(f) == 0 && ok;
}

// at() throws when the data is too short, so a cut-off file fails the test instead of being read
// past its end. The bytes 36 04 00 00 (hex) give 0x436 = 1078. The casts keep a high top byte from
// being shifted into the sign bit of an int.
inline std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at)) | static_cast<std::uint32_t>(b.at(at + 1)) << 8 |
         static_cast<std::uint32_t>(b.at(at + 2)) << 16 |
         static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}
inline std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

// Names of the entries of a directory, for "nothing stays behind" checks.
inline std::vector<std::string> EntriesOf(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

// Converts JPEG bytes to a BMP file at `bmpPath` (through `jpegPath`) and returns the file.
inline std::vector<std::uint8_t> ConvertToBmpFile(WJpeg& options,
                                                  const std::vector<std::uint8_t>& jpeg,
                                                  const std::string& jpegPath,
                                                  const std::string& bmpPath,
                                                  JpegToBmpResult* result = nullptr) {
  // Without this, a conversion that writes nothing would return the bitmap of an earlier call as
  // its own.
  std::filesystem::remove(bmpPath);
  WriteBytes(jpegPath, jpeg);
  std::FILE* in = std::fopen(jpegPath.c_str(), "rb");
  JpegToBmpResult r = ConvertJpegToBmp(options, in, bmpPath.c_str());
  std::fclose(in);
  if (result != nullptr) *result = r;
  return ReadBytes(bmpPath);
}

}  // namespace vantrel::testing
