/*
 * Creates the preview's directory and builds the file names inside it, and deletes the whole tree
 * on destruction. An empty path_ marks failure at either stage, finding the parent or making the
 * directory.
 */
#include "temp_dir.h"

#include <filesystem>
#include <system_error>

#include "platform.h"
#include "private_dir.h"

namespace vantrel {
namespace {

std::string SystemTempDirectory() {
  std::error_code error;
  std::filesystem::path dir = std::filesystem::temp_directory_path(error);
  return error ? std::string() : dir.string();
}

}  // namespace

PreviewTempDir::PreviewTempDir() : PreviewTempDir(SystemTempDirectory()) {}

PreviewTempDir::PreviewTempDir(const std::string& parent) {
  if (parent.empty()) return;
  path_ = platform::CreatePrivateDirectory(parent, "vantrel-preview-");
  if (path_.empty()) return;
  // The names are built only once the directory exists; otherwise they would point outside it.
  const std::string inside = path_ + platform::kPreferredSeparator;
  jpegBuffer_ = inside + "~jpegbuf.jpg";
  bitmap_ = inside + "~jpegbmp.bmp";
  jpegCut_ = inside + "~jpeglib.jpg";
}

PreviewTempDir::~PreviewTempDir() {
  if (path_.empty()) return;
  std::error_code ignored;  // nothing sensible is left to do at exit if removal fails
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace vantrel
