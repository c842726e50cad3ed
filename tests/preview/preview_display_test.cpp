// The states of the preview frame and the Resize handler, with a recording window.
#include "preview_display.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>

#include "jpeg_maker.h"
#include "recording_window.h"
#include "temp_dir.h"

namespace vantrel {
namespace {

using testing::RecordingWindow;

// Keeps every picture it is handed, in order and including null ones, so tests can count the
// updates as well as look at the latest picture.
class RecordingPicture : public PictureSink {
 public:
  void SetPicture(const QImage& image) override { shown.push_back(image); }
  std::vector<QImage> shown;
};

// The controls that must appear together whenever a JPEG is previewed.
constexpr Control kResizeGroup[] = {Control::groupb_Resize, Control::label_Larger,
                                    Control::label_Smaller, Control::slider, Control::cb_Resize};

std::vector<std::uint8_t> Jpeg640x480() {
  testing::JpegSpec spec;
  spec.width = 640;
  spec.height = 480;
  return testing::MakeJpeg(spec);
}

std::vector<std::uint8_t> BmpFile(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

class PreviewFrame : public ::testing::Test {
 protected:
  // Covers the controls only and not the picture, because the same state is expected for a JPEG
  // that cannot be converted.
  void ExpectJpegShownState() {
    EXPECT_FALSE(window_.Visible(Control::label_NoImage));
    EXPECT_TRUE(window_.Visible(Control::pictb_1));
    for (Control c : kResizeGroup) EXPECT_TRUE(window_.Visible(c)) << ControlName(c);
    EXPECT_TRUE(window_.Enabled(Control::cb_Resize));
  }
  // Before any picture arrives this is the invalid QSize (-1 x -1), which equals none of the sizes
  // expected in the tests.
  QSize Shown() const { return picture_.shown.empty() ? QSize() : picture_.shown.back().size(); }

  RecordingWindow window_;
  RecordingPicture picture_;
  PreviewTempDir temp_;
  // Must stay the last member: it is constructed from the three above, and members are initialised
  // in the order of their declaration.
  PreviewDisplay display_{window_, picture_, temp_};
};

TEST_F(PreviewFrame, JpegIsFirstShownAtAQuarterWithTheResizeControls) {
  const auto jpeg = Jpeg640x480();
  display_.ShowJpeg(jpeg);
  EXPECT_EQ(Shown(), QSize(160, 120));
  EXPECT_EQ(display_.Options().scale, 4);
  ExpectJpegShownState();
}

TEST_F(PreviewFrame, ResizeConvertsAgainAtTheTrackbarsSize) {
  const auto jpeg = Jpeg640x480();
  display_.ShowJpeg(jpeg);
  struct Case {
    int position;
    QSize size;
  };
  // Positions 0 to 3 stand for 1/8, 1/4, 1/2 and full size, so 0 gives 640 / 8 = 80 by 480 / 8 =
  // 60. Positions outside that range give 1/4; as 7 comes right after a 1/2, keeping the previous
  // size would not pass.
  const Case cases[] = {{0, {80, 60}},   {3, {640, 480}}, {1, {160, 120}}, {2, {320, 240}},
                        {2, {320, 240}}, {7, {160, 120}}, {-1, {160, 120}}};
  for (Case c : cases) {
    SCOPED_TRACE(c.position);
    const std::size_t before = picture_.shown.size();
    display_.ResizeClicked(c.position);
    // Each click hands over exactly one new picture, even when the position is the same as before.
    EXPECT_EQ(picture_.shown.size(), before + 1);
    EXPECT_EQ(Shown(), c.size);
    ExpectJpegShownState();
  }
  // The next JPEG starts at 1/4 again, whatever the trackbar was left at.
  display_.ShowJpeg(jpeg);
  EXPECT_EQ(Shown(), QSize(160, 120));
}

TEST_F(PreviewFrame, UnconvertibleJpegShowsAnEmptyBoxWithResizeControls) {
  const auto good = Jpeg640x480();
  display_.ShowJpeg(good);
  // Makes sure there is a picture to be emptied; without it the null check below would prove
  // nothing.
  ASSERT_FALSE(picture_.shown.back().isNull());

  // The previous JPEG's picture is emptied before the next attachment's first conversion.
  const std::vector<std::uint8_t> corrupt = {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'g'};
  display_.ShowJpeg(corrupt);
  EXPECT_TRUE(picture_.shown.back().isNull());
  ExpectJpegShownState();
  for (int position : {0, 3}) {
    display_.ResizeClicked(position);
    EXPECT_TRUE(picture_.shown.back().isNull());
  }
}

TEST_F(PreviewFrame, FailedResizeKeepsThePictureThatWasThere) {
  auto jpeg = Jpeg640x480();
  display_.ShowJpeg(jpeg);
  display_.ResizeClicked(2);
  // Overwriting the caller's buffer is what makes the next conversion fail, so the display has to
  // read that buffer again on every resize. Callers must therefore keep the bytes in place as long
  // as Resize can be clicked.
  std::fill(jpeg.begin(), jpeg.end(), std::uint8_t{0});
  display_.ResizeClicked(0);
  EXPECT_EQ(Shown(), QSize(320, 240));
}

TEST_F(PreviewFrame, BitmapIsShownAsItIsWithoutResizeControls) {
  display_.ShowBitmap(BmpFile(7, 5));
  EXPECT_EQ(Shown(), QSize(7, 5));
  EXPECT_FALSE(window_.Visible(Control::label_NoImage));
  EXPECT_TRUE(window_.Visible(Control::pictb_1));
  // A count of 0 means the control was never set at all, which is stricter than being hidden.
  for (Control c : kResizeGroup) EXPECT_EQ(window_.visible.count(c), 0u) << ControlName(c);
  EXPECT_EQ(display_.Options().scale, 1);  // the JPEG options are not touched
  EXPECT_TRUE(display_.Picture().isNull());
}

TEST_F(PreviewFrame, ResizeBeforeAnyJpegDoesNothing) {
  display_.ResizeClicked(3);
  EXPECT_TRUE(picture_.shown.empty());
  // Without a JPEG the click must not touch any control either, so the window's log stays empty.
  EXPECT_TRUE(window_.log.empty());
}

}  // namespace
}  // namespace vantrel
