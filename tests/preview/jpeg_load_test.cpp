// JPEG bytes and files into a bitmap through the temporary files of the private directory.
#include "jpeg_load.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "jpeg_maker.h"
#include "preview_files.h"

namespace vantrel {
namespace {

using testing::EntriesOf;
using testing::JpegKind;
using testing::JpegSpec;
using testing::MakeJpeg;

std::vector<std::uint8_t> ColourJpeg(int width, int height) {
  JpegSpec spec;
  spec.width = width;
  spec.height = height;
  return MakeJpeg(spec);
}

// A bitmap that a failed conversion must leave as it is.
QImage Marker() {
  QImage image(3, 5, QImage::Format_RGB32);
  image.fill(Qt::green);
  return image;
}

class JpegLoad : public ::testing::Test {
 protected:
  // Only files the test itself put there may stay in the private directory.
  std::vector<std::string> LeftBehind() const { return EntriesOf(temp_.Path()); }

  PreviewTempDir temp_;
  WJpeg options_;
};

TEST_F(JpegLoad, BufferBecomesTheBitmapAndNoTemporaryFileStays) {
  options_.scale = 4;
  QImage bitmap;
  ASSERT_TRUE(LoadFromBuffer(options_, ColourJpeg(640, 480), bitmap, temp_));
  EXPECT_EQ(bitmap.size(), QSize(160, 120));
  EXPECT_EQ(options_.outputWidth, 160u);
  EXPECT_EQ(options_.outputHeight, 120u);
  EXPECT_TRUE(LeftBehind().empty());
}

TEST_F(JpegLoad, StartAndLengthSelectTheJpegInsideTheBuffer) {
  const auto jpeg = ColourJpeg(40, 30);
  std::vector<std::uint8_t> buffer(100, 'x');
  buffer.insert(buffer.end(), jpeg.begin(), jpeg.end());
  buffer.insert(buffer.end(), 50, 'y');
  QImage bitmap;
  EXPECT_TRUE(LoadFromBuffer(options_, buffer, bitmap, temp_, 100, jpeg.size()));
  EXPECT_EQ(bitmap.size(), QSize(40, 30));
  // A start past the end or a length past the end reads no byte outside the buffer.
  QImage untouched = Marker();
  EXPECT_FALSE(LoadFromBuffer(options_, buffer, untouched, temp_, buffer.size() + 10, 5));
  EXPECT_EQ(untouched, Marker());
  EXPECT_TRUE(LoadFromBuffer(options_, buffer, bitmap, temp_, 100, buffer.size()));
  EXPECT_TRUE(LeftBehind().empty());
}

TEST_F(JpegLoad, FailuresLeaveTheBitmapAndNoTemporaryFile) {
  JpegSpec cmyk;
  cmyk.kind = JpegKind::Cmyk;
  const std::string text = "This is a text attachment named photo.jpg\r\n";
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"cmyk", MakeJpeg(cmyk)},
      {"no jpeg", std::vector<std::uint8_t>(text.begin(), text.end())},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage bitmap = Marker();
    EXPECT_FALSE(LoadFromBuffer(options_, c.bytes, bitmap, temp_));
    EXPECT_EQ(bitmap, Marker());
    EXPECT_TRUE(LeftBehind().empty());
  }
}

TEST_F(JpegLoad, UnwritableTemporaryFilesFailTheConversion) {
  const auto jpeg = ColourJpeg(16, 16);
  // The bitmap's name taken by a folder: the BMP file cannot be written.
  std::filesystem::create_directory(temp_.BitmapPath());
  QImage bitmap = Marker();
  EXPECT_FALSE(LoadFromBuffer(options_, jpeg, bitmap, temp_));
  EXPECT_EQ(bitmap, Marker());
  std::filesystem::remove_all(temp_.BitmapPath());

  // The private directory gone: not even the JPEG bytes can be written.
  std::filesystem::remove_all(temp_.Path());
  EXPECT_FALSE(LoadFromBuffer(options_, jpeg, bitmap, temp_));
  EXPECT_EQ(bitmap, Marker());
}

TEST_F(JpegLoad, FileWithOffsetIsCutOutAndTheCutFileRemoved) {
  const auto jpeg = ColourJpeg(24, 8);
  const std::string container = temp_.Path() + "/container.bin";
  std::vector<std::uint8_t> bytes(1000, 0);
  bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
  ASSERT_TRUE(testing::WriteBytes(container, bytes));

  struct Case {
    const char* name;
    std::int64_t offset, length;
  };
  for (Case c : {Case{"offset and length", 1000, static_cast<std::int64_t>(jpeg.size())},
                 Case{"offset to the end", 1000, 0}}) {
    SCOPED_TRACE(c.name);
    QImage bitmap;
    EXPECT_TRUE(LoadFromFile(options_, container, bitmap, temp_, c.offset, c.length));
    EXPECT_EQ(bitmap.size(), QSize(24, 8));
    EXPECT_EQ(LeftBehind(), std::vector<std::string>{"container.bin"});
  }
  QImage bitmap = Marker();
  EXPECT_FALSE(LoadFromFile(options_, container, bitmap, temp_, 10, 100));  // zeros: no JPEG
  EXPECT_EQ(LeftBehind(), std::vector<std::string>{"container.bin"});
  EXPECT_FALSE(LoadFromFile(options_, temp_.Path() + "/missing.jpg", bitmap, temp_));
  EXPECT_FALSE(LoadFromFile(options_, temp_.Path() + "/missing.jpg", bitmap, temp_, 5, 5));
  EXPECT_EQ(bitmap, Marker());
}

}  // namespace
}  // namespace vantrel
