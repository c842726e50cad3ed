// The window program draws the art through Qt: every embedded bitmap and icon must load there.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include "embedded_resources.h"

namespace vantrel {
namespace {

// Image format plugins (.ico) are found through the application's library paths.
void EnsureApplication() {
  // QCoreApplication keeps references to argc and argv, so they must live as long as it does. The
  // static app is built on the first call and shared by later ones.
  static int argc = 1;
  static char name[] = "art_qt_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

QImage Load(const char* path, int index = 0) {
  EnsureApplication();
  const auto bytes = resources::Get(path);
  QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<qsizetype>(bytes.size()));
  // The buffer reads from data without owning it, so data must outlive the reader.
  QBuffer buffer(&data);
  QImageReader reader(&buffer);
  // A failed jump gives a null image, whose 0 by 0 size then fails the caller's size check.
  if (index > 0 && !reader.jumpToImage(index)) return {};
  return reader.read();
}

TEST(ArtInQt, EveryBitmapAndIconLoads) {
  // The index picks a picture within the file: vantrel.ico holds the 32-pixel one first, then the
  // 16-pixel one.
  const struct {
    const char* path;
    int index;
    int size;
  } images[] = {
      {"bitmaps/busy101.bmp", 0, 64},  {"bitmaps/busy102.bmp", 0, 64},
      {"bitmaps/busy103.bmp", 0, 64},  {"bitmaps/busy104.bmp", 0, 64},
      {"icons/vantrel.ico", 0, 32},    {"icons/vantrel.ico", 1, 16},
      {"icons/vantrel-32.png", 0, 32}, {"icons/help24.ico", 0, 24},
      {"icons/help24.png", 0, 24},
  };
  for (const auto& i : images) {
    const QImage image = Load(i.path, i.index);
    EXPECT_EQ(image.size(), QSize(i.size, i.size)) << i.path << " #" << i.index;
  }
}

TEST(ArtInQt, TheFirstFrameShowsItsColoursTheRightWayUp) {
  const QImage frame = Load("bitmaps/busy101.bmp");
  ASSERT_FALSE(frame.isNull());
  EXPECT_EQ(frame.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(frame.pixel(0, 31), qRgb(0, 128, 0));
  EXPECT_EQ(frame.pixel(2, 31), qRgb(0, 255, 0));
  // In a 64-pixel frame, row 15 mirrors to 63 - 15 = 48. An upside-down load would swap this red
  // with the white below, and swapped red and blue channels would give blue here.
  EXPECT_EQ(frame.pixel(45, 15), qRgb(255, 0, 0));  // upper right is red
  EXPECT_EQ(frame.pixel(45, 48), qRgb(255, 255, 255));
}

TEST(ArtInQt, IconsAreTransparentAroundTheirPicture) {
  for (const char* path : {"icons/vantrel-32.png", "icons/help24.png", "icons/help24.ico"}) {
    const QImage icon = Load(path);
    ASSERT_FALSE(icon.isNull()) << path;
    EXPECT_TRUE(icon.hasAlphaChannel()) << path;
    // Alpha 0 is fully transparent; an icon loaded without its mask would give 255.
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << path;
  }
}

}  // namespace
}  // namespace vantrel
