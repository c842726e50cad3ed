#include "mail_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "body_lines.h"
#include "platform.h"

namespace vantrel::batch {

namespace fs = std::filesystem;

namespace {

// Files a mail program keeps beside its mail files, and the new files of earlier runs.
bool IsHelperFileName(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::array<const char*, 4> kSkipped{".msf", ".dat", ".json", ".new"};
  return std::find(kSkipped.begin(), kSkipped.end(), ext) != kSkipped.end();
}

bool IsBackupFolder(const fs::path& path) {
  return path.filename().string().rfind(kBackupFolderPrefix, 0) == 0;
}

std::string FolderHolding(const fs::path& given) {
  fs::path absolute = given.is_absolute() ? given : fs::absolute(given);
  absolute = absolute.lexically_normal();
  if (!absolute.has_filename()) absolute = absolute.parent_path();  // "dir/" names dir
  return absolute.parent_path().string();
}

std::string RelativeName(const fs::path& given) {
  fs::path normal = given.lexically_normal();
  if (!normal.has_filename()) normal = normal.parent_path();
  fs::path name = normal.filename();
  if (name.empty() || name == "." || name == "..")
    name = fs::absolute(given).lexically_normal().parent_path().filename();
  return name.string();
}

void AddFolder(const fs::path& folder, const std::set<std::string>& own,
               std::set<std::string>& seen, FoundMailFiles& found) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::error_code typeError;
    if (entry.is_symlink(typeError)) continue;
    if (entry.is_directory(typeError)) {
      if (IsBackupFolder(entry.path()) || own.count(FileKey(entry.path().string())) != 0)
        it.disable_recursion_pending();
      continue;
    }
    if (!entry.is_regular_file(typeError) || IsHelperFileName(entry.path())) continue;
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  const std::string base = FolderHolding(folder);
  const std::string top = RelativeName(folder);
  for (const fs::path& file : files) {
    if (!StartsWithMessageSeparator(file.string())) continue;
    if (!seen.insert(FileKey(file.string())).second) continue;
    const fs::path below = file.lexically_relative(folder);
    found.files.push_back({file.string(), below.string(), base, (fs::path(top) / below).string()});
  }
}

}  // namespace

std::string FileKey(const std::string& path) {
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(path, ec);
  return ec ? fs::path(path).lexically_normal().string() : canonical.string();
}

bool StartsWithMessageSeparator(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<char, 1000> head{};
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  const auto count = static_cast<std::size_t>(in.gcount());
  std::string_view line(head.data(), count);
  const std::size_t lf = line.find('\n');
  if (lf != std::string_view::npos) line = line.substr(0, lf + 1);
  return OpensMailFile(line);
}

FoundMailFiles FindMailFiles(const std::vector<std::string>& paths,
                             const std::vector<std::string>& ownFolders) {
  std::set<std::string> own;
  for (const std::string& folder : ownFolders)
    if (!folder.empty()) own.insert(FileKey(folder));
  std::set<std::string> seen;
  FoundMailFiles found;
  for (const std::string& given : paths) {
    std::error_code ec;
    if (fs::is_directory(given, ec)) {
      found.folderGiven = true;
      const std::size_t before = found.files.size();
      AddFolder(given, own, seen, found);
      if (found.files.size() == before) found.foldersWithoutMail.push_back(given);
      continue;
    }
    if (!seen.insert(FileKey(given)).second) continue;
    const std::string name = RelativeName(given);
    found.files.push_back({given, name, FolderHolding(given), name});
  }
  return found;
}

std::string TodaysBackupFolderName() {
  const std::tm local = platform::LocalClockNow();
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  return std::string(kBackupFolderPrefix) + date;
}

}  // namespace vantrel::batch
