// The preview frame of the main window: a Windows bitmap attachment shown as it is, a JPEG
// attachment converted at 1/4 first and again at the trackbar's size on "Resize".
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

#include "temp_dir.h"
#include "window_port.h"
#include "wjpeg.h"

namespace vantrel {

// Where the picture is shown (pictb_1 in the main window).
class PictureSink {
 public:
  virtual ~PictureSink() = default;
  // A null QImage empties the picture box.
  virtual void SetPicture(const QImage& image) = 0;
};

// Scale divisor for a trackbar position: 0 → 8, 1 → 4, 2 → 2, 3 → 1, anything else → 4.
std::int32_t ScaleForSliderPosition(int sliderPosition);

class PreviewDisplay {
 public:
  PreviewDisplay(WindowPort& window, PictureSink& picture, const PreviewTempDir& temp);

  // `data` holds a complete BMP file.
  void ShowBitmap(const std::vector<std::uint8_t>& data);
  // `data` holds a JPEG file. It is kept by reference for ResizeClicked, so it must stay
  // alive and unchanged while this JPEG is on display.
  void ShowJpeg(const std::vector<std::uint8_t>& data);
  // Converts the JPEG on display again at the trackbar's size. A failed conversion keeps the
  // picture that was there.
  void ResizeClicked(int sliderPosition);

  const WJpeg& Options() const { return PreviewOptions; }
  const QImage& Picture() const { return PreviewPicture; }

 private:
  void Convert();

  WindowPort& window_;
  PictureSink& picture_;
  const PreviewTempDir& temp_;
  WJpeg PreviewOptions;
  QImage PreviewPicture;
  const std::vector<std::uint8_t>* jpegData_ = nullptr;
};

}  // namespace vantrel
