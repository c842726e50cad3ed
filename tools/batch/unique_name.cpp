/*
 * Cuts a proposed name down to its last path component, then tries numbered variants until the
 * folder has no entry of that name.
 */
#include "unique_name.h"

#include <filesystem>
#include <system_error>

#include "platform.h"

namespace vantrel::batch {

namespace fs = std::filesystem;

std::string NumberedName(const std::string& name, int n) {
  const std::string suffix = " (" + std::to_string(n) + ")";
  const std::size_t dot = name.rfind('.');
  // "a.tar.gz" with 2 becomes "a.tar (2).gz"; ".profile", whose only dot leads, becomes ".profile
  // (2)".
  if (dot == std::string::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

namespace {

std::string PlainFileName(const std::string& proposed) {
  std::size_t start = proposed.size();
  while (start > 0 && !platform::IsPathSeparator(proposed[start - 1])) --start;
  std::string name = proposed.substr(start);
  if (name.empty() || name == "." || name == "..") name = "attachment";
  return name;
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  // Does not follow links, so a dangling one is still found. A missing entry is free whether it
  // shows in ec or only in the status.
  const fs::file_status status = fs::symlink_status(path, ec);
  // Anything we cannot look at counts as taken.
  return ec ? ec != std::errc::no_such_file_or_directory : fs::exists(status);
}

}  // namespace

std::string FreePathIn(const std::string& folder, const std::string& name) {
  const std::string plain = PlainFileName(name);
  fs::path candidate = fs::path(folder) / plain;
  for (int n = 2; Exists(candidate); ++n) candidate = fs::path(folder) / NumberedName(plain, n);
  return candidate.string();
}

}  // namespace vantrel::batch
