// The private directory of the preview's temporary files.
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

TEST(PreviewTempDir, PrivateUniqueAndRemovedWithItsContents) {
  std::string kept;
  {
    // Both exist at the same time, so their names must differ even within one process.
    PreviewTempDir first;
    PreviewTempDir second;
    ASSERT_TRUE(first.Created());
    ASSERT_TRUE(second.Created());
    EXPECT_NE(first.Path(), second.Path());
    EXPECT_EQ(fs::path(first.Path()).parent_path(), fs::temp_directory_path());

    struct stat info {};
    ASSERT_EQ(stat(first.Path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Only the owner may list, enter or change the directory.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());

    EXPECT_EQ(first.JpegBufferPath(), first.Path() + "/~jpegbuf.jpg");
    EXPECT_EQ(first.BitmapPath(), first.Path() + "/~jpegbmp.bmp");
    EXPECT_EQ(first.JpegCutPath(), first.Path() + "/~jpeglib.jpg");

    std::ofstream(first.BitmapPath()) << "left over";
    // A subdirectory with a file in it makes a plain rmdir fail, so the destructor has to remove
    // the contents recursively.
    fs::create_directory(first.Path() + "/sub");
    std::ofstream(first.Path() + "/sub/file") << "x";
    // Copied out because `first` is gone by the time the path is checked.
    kept = first.Path();
  }
  EXPECT_FALSE(fs::exists(kept));
}

// With a parent that does not exist there is no fallback to another place: the object reports the
// failure and its file paths are empty.
TEST(PreviewTempDir, MissingParentGivesNoPaths) {
  PreviewTempDir temp("/nonexistent-folder-for-vantrel-tests");
  EXPECT_FALSE(temp.Created());
  EXPECT_TRUE(temp.JpegBufferPath().empty());
  EXPECT_TRUE(temp.BitmapPath().empty());
}

}  // namespace
}  // namespace vantrel
