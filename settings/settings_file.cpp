#include "settings_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform.h"
#include "processing_run.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantrel {
namespace {

constexpr std::size_t kMaxFolderLength = 100;
// Enough for any folder and the setting after it; what lies beyond is no settings file's.
constexpr std::size_t kMaxRead = 4096;

#ifdef _WIN32
constexpr std::string_view kLineEnd = "\r\n";
#else
constexpr std::string_view kLineEnd = "\n";
#endif

}  // namespace

IniSettingsStore::IniSettingsStore(std::string programDirectory)
    : settingsPath_(std::move(programDirectory) + kSettingsFileName) {}

std::optional<std::string> IniSettingsStore::ReadText(Lines& settings) const {
  settings = {};
  std::FILE* file = std::fopen(settingsPath_.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string text;
  int c;
  while (text.size() < kMaxRead && (c = std::fgetc(file)) != EOF) {
    if (c != '\r') text.push_back(static_cast<char>(c));
  }
  std::fclose(file);
  std::string_view rest(text);
  if (rest.ends_with('\n')) rest.remove_suffix(1);
  // The settings' lines follow the folder's, in any order.
  for (bool peeled = true; peeled;) {
    peeled = false;
    if (rest.ends_with(kThunderbirdPartsSetting)) {
      // The setting is a line of its own, or glued to a folder written without a line end
      // (by an earlier version) when a user added it with echo: the folder ends in its
      // separator, so that the setting can never be the end of a folder's name.
      std::string_view before = rest.substr(0, rest.size() - kThunderbirdPartsSetting.size());
      if (before.empty() || before.back() == '\n' || platform::IsPathSeparator(before.back())) {
        settings.thunderbirdParts = peeled = true;
        if (before.ends_with('\n')) before.remove_suffix(1);
        rest = before;
      }
    }
    const std::size_t lineStart =
        rest.rfind('\n') == std::string_view::npos ? 0 : rest.rfind('\n') + 1;
    const std::string_view line = rest.substr(lineStart);
    if (line.starts_with(kNameTemplateSetting)) {
      if (settings.nameTemplate.empty())
        settings.nameTemplate = std::string(line.substr(kNameTemplateSetting.size()));
      rest = rest.substr(0, lineStart == 0 ? 0 : lineStart - 1);
      peeled = true;
    }
  }
  return std::string(rest);
}

std::optional<std::string> IniSettingsStore::ReadInitialFolder() {
  Lines settings;
  std::optional<std::string> folder = ReadText(settings);
  if (folder && folder->size() > kMaxFolderLength) folder->resize(kMaxFolderLength);
  return folder;
}

bool IniSettingsStore::WantsThunderbirdParts() {
  Lines settings;
  ReadText(settings);
  return settings.thunderbirdParts;
}

std::string IniSettingsStore::NameTemplateText() {
  Lines settings;
  ReadText(settings);
  return settings.nameTemplate;
}

void IniSettingsStore::RememberFolderOf(const std::string& mailFilePath) {
  const std::string folder = FolderOf(mailFilePath);
  // "x": create only. Whatever is already there (even a file we could not read) stays.
  std::FILE* file = std::fopen(settingsPath_.c_str(), "wbx");
  if (file == nullptr) return;
  // With its line end, so that a line added later (echo ... >> Vantrel.ini) is one of its own.
  const std::string line = folder + std::string(kLineEnd);
  const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    // A cut-off folder would send every later open dialog to the wrong place; without the
    // file the next run simply tries again.
    std::remove(settingsPath_.c_str());
  }
}

bool IniSettingsStore::SaveSettings(const Choices& choices, std::string& error) {
  if (choices.nameTemplate.find_first_of("\r\n") != std::string::npos) {
    error = "the name template must be one line";
    return false;
  }
  Lines before;
  const std::string folder = ReadText(before).value_or("");
  std::string text;
  if (!folder.empty()) text += folder + std::string(kLineEnd);
  if (!choices.nameTemplate.empty())
    text += std::string(kNameTemplateSetting) + choices.nameTemplate + std::string(kLineEnd);
  if (choices.thunderbirdParts)
    text += std::string(kThunderbirdPartsSetting) + std::string(kLineEnd);
  const std::string temporary = settingsPath_ + ".new";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    error = settingsPath_ + " cannot be written";
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool closed = std::fclose(file) == 0;
  std::error_code ec;
  if (written && closed) std::filesystem::rename(temporary, settingsPath_, ec);
  if (!written || !closed || ec) {
    std::remove(temporary.c_str());
    error = settingsPath_ + " cannot be written";
    return false;
  }
  return true;
}

std::string ProgramDirectory() {
  std::filesystem::path executable;
#ifdef _WIN32
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A result equal to the buffer size means the path was truncated, so the buffer doubles, from
    // 260 to 520 characters at first, and the call is repeated.
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  executable = buffer;
#else
  std::error_code ec;
  executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
#endif
  std::string directory = executable.parent_path().string();
  if (directory.empty()) return {};
  // IniSettingsStore appends the file name directly, so the separator must be there. A root
  // directory already ends in one.
  if (!platform::IsPathSeparator(directory.back())) directory += platform::kPreferredSeparator;
  return directory;
}

}  // namespace vantrel
