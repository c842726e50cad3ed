// The private directory of the JPEG preview's temporary files. Created when the program starts,
// in the system's temporary directory, with a unique name and owner-only permissions, so that
// no other user can plant or read files there and two running instances never share files.
// Removed with everything in it when the object goes away.
#pragma once

#include <string>

namespace vantrel {

class PreviewTempDir {
 public:
  PreviewTempDir();
  // In `parent` instead of the system's temporary directory.
  explicit PreviewTempDir(const std::string& parent);
  ~PreviewTempDir();
  PreviewTempDir(const PreviewTempDir&) = delete;
  PreviewTempDir& operator=(const PreviewTempDir&) = delete;

  // False when the directory could not be made; the paths are then empty and every
  // conversion through them fails.
  bool Created() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  // "~jpegbuf.jpg": the attachment's JPEG bytes during one conversion.
  const std::string& JpegBufferPath() const { return jpegBuffer_; }
  // "~jpegbmp.bmp": the converted bitmap, loaded and deleted at once.
  const std::string& BitmapPath() const { return bitmap_; }
  // "~jpeglib.jpg": JPEG data cut out of a larger file.
  const std::string& JpegCutPath() const { return jpegCut_; }

 private:
  std::string path_;
  std::string jpegBuffer_;
  std::string bitmap_;
  std::string jpegCut_;
};

}  // namespace vantrel
