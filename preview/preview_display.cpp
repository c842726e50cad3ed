#include "preview_display.h"

#include "bmp_reader.h"
#include "jpeg_load.h"
#include "window_ops.h"

namespace vantrel {

std::int32_t ScaleForSliderPosition(int sliderPosition) {
  switch (sliderPosition) {
    case 0:
      return 8;
    case 1:
      return 4;
    case 2:
      return 2;
    case 3:
      return 1;
    default:
      return 4;
  }
}

PreviewDisplay::PreviewDisplay(WindowPort& window, PictureSink& picture, const PreviewTempDir& temp)
    : window_(window), picture_(picture), temp_(temp) {}

void PreviewDisplay::ShowBitmap(const std::vector<std::uint8_t>& data) {
  window_.SetVisible(Control::label_NoImage, false);
  picture_.SetPicture(LoadBmp(data));
  window_.SetVisible(Control::pictb_1, true);
}

void PreviewDisplay::ShowJpeg(const std::vector<std::uint8_t>& data) {
  window_.SetVisible(Control::label_NoImage, false);
  // Every JPEG attachment starts at 1/4, whatever the trackbar shows.
  PreviewOptions.scale = 4;
  PreviewPicture = QImage();
  jpegData_ = &data;
  Convert();
  window_.SetVisible(Control::pictb_1, true);
  ShowResizeControls(window_, true);
}

void PreviewDisplay::ResizeClicked(int sliderPosition) {
  if (jpegData_ == nullptr) return;  // no JPEG has been shown yet
  PreviewOptions.scale = ScaleForSliderPosition(sliderPosition);
  Convert();
}

void PreviewDisplay::Convert() {
  // The result does not matter here: a failed conversion leaves PreviewPicture as it was.
  LoadFromBuffer(PreviewOptions, *jpegData_, PreviewPicture, temp_);
  picture_.SetPicture(PreviewPicture);
}

}  // namespace vantrel
