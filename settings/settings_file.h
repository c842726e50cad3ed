// The settings file "Vantrel.ini" beside the executable: the folder of the first mail file
// the user chose, as raw bytes with its closing separator and nothing else (no line end, no
// key, no section). It is created once and never rewritten. A user may add the line
// "Placeholders=thunderbird" at its end (kThunderbirdPartsLine): removed attachments then
// leave Thunderbird's own parts. A folder always ends in its separator, so the line can never
// be the end of a folder's name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings_store.h"

namespace vantrel {

inline constexpr const char* kSettingsFileName = "Vantrel.ini";
inline constexpr std::string_view kThunderbirdPartsLine = "\nPlaceholders=thunderbird";

class IniSettingsStore final : public SettingsStore {
 public:
  // programDirectory ends with its separator (as ProgramDirectory() gives it), or is empty
  // for the current directory.
  explicit IniSettingsStore(std::string programDirectory);

  // The first 100 characters of the file as a text read delivers them (every CR byte dropped),
  // otherwise unchanged; no value when the file cannot be opened.
  std::optional<std::string> ReadInitialFolder() override;
  // Creates the file holding exactly the folder part of mailFilePath. An existing file is left
  // alone, and any failure is silent: a settings file that cannot be written never stops a run.
  void RememberFolderOf(const std::string& mailFilePath) override;
  // The file ends in kThunderbirdPartsLine (and maybe a line end).
  bool WantsThunderbirdParts() override;

  const std::string& SettingsPath() const { return settingsPath_; }

 private:
  // The file's text as a text read delivers it, every CR byte dropped, up to the folder's
  // room and the line after it; the line, when it is there, is left out and noted.
  std::optional<std::string> ReadText(bool& thunderbirdParts) const;

  std::string settingsPath_;
};

// The directory of the running executable with its closing separator; empty when the
// platform cannot tell.
std::string ProgramDirectory();

}  // namespace vantrel
