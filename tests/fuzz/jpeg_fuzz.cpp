// Fuzz target of the JPEG preview conversion: the first byte sets the conversion options,
// the rest is an attachment's bytes, converted as the preview converts a ".jpg" attachment.
// Whatever the bytes, the conversion must not crash, must leave no temporary file behind,
// and a conversion that reports success must deliver a bitmap of the size it reports.
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "fuzz_check.h"
#include "jpeg_load.h"
#include "temp_dir.h"
#include "wjpeg.h"

namespace vantrel::fuzz {
namespace {

const PreviewTempDir& TempDir() {
  static const PreviewTempDir dir;
  return dir;
}

WJpeg OptionsFrom(std::uint8_t pick) {
  static constexpr std::int32_t kScales[4] = {1, 2, 4, 8};
  WJpeg options;
  options.scale = kScales[pick & 3];
  options.grayscale = (pick & 4) != 0;
  options.quantize = (pick & 8) != 0;
  options.onePass = (pick & 16) != 0;
  options.dither = (pick & 32) != 0;
  options.dctMethod = 1 + (pick >> 6);  // 1 to 4: every inverse DCT choice
  return options;
}

bool DirectoryIsEmpty(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_empty(path, error) && !error;
}

}  // namespace
}  // namespace vantrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantrel;
  using namespace vantrel::fuzz;
  if (size < 1) return 0;
  const PreviewTempDir& temp = TempDir();
  Check(temp.Created(), "the private temporary directory exists");

  WJpeg options = OptionsFrom(data[0]);
  QImage bitmap;
  const bool converted =
      LoadFromBuffer(options, std::span<const std::uint8_t>(data + 1, size - 1), bitmap, temp);

  Check(DirectoryIsEmpty(temp.Path()), "no temporary file left behind");
  if (converted) {
    Check(!bitmap.isNull(), "a converted JPEG gives a bitmap");
    Check(static_cast<std::uint32_t>(bitmap.width()) == options.outputWidth &&
              static_cast<std::uint32_t>(bitmap.height()) == options.outputHeight,
          "the bitmap has the reported output size");
    Check(options.outputWidth <= options.width && options.outputHeight <= options.height,
          "scaled output no larger than the image");
  } else {
    Check(bitmap.isNull(), "a failed conversion leaves the bitmap empty");
  }
  return 0;
}
