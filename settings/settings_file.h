// The settings file "Vantrel.ini" beside the executable: the folder of the first mail file
// the user chose, as raw bytes with its closing separator, and a line end (no key, no
// section). It is created once and never rewritten. A user may add the line
// "Placeholders=thunderbird" at its end (kThunderbirdPartsSetting): removed attachments then
// leave Thunderbird's own parts. A folder always ends in its separator, so the line can never
// be the end of a folder's name, also when it was added to a file written without a last
// line end. A line "NameTemplate=TEMPLATE" after the folder's (kNameTemplateSetting) files
// the attachments that the rest of a file detaches as vantrel-batch --name-template does.
// The settings dialog rewrites the file (SaveSettings): the folder's line as it was, then the
// settings' lines, each with its line end.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings_store.h"

namespace vantrel {

inline constexpr const char* kSettingsFileName = "Vantrel.ini";
inline constexpr std::string_view kThunderbirdPartsSetting = "Placeholders=thunderbird";
inline constexpr std::string_view kNameTemplateSetting = "NameTemplate=";

class IniSettingsStore final : public SettingsStore {
 public:
  // programDirectory ends with its separator (as ProgramDirectory() gives it), or is empty
  // for the current directory.
  explicit IniSettingsStore(std::string programDirectory);

  // The first 100 characters of the file as a text read delivers them (every CR byte
  // dropped), without the line end that ends it and without the setting's line, otherwise
  // unchanged; no value when the file cannot be opened.
  std::optional<std::string> ReadInitialFolder() override;
  // Creates the file holding the folder part of mailFilePath and a line end. An existing file
  // is left alone, and any failure is silent: a settings file that cannot be written never
  // stops a run.
  void RememberFolderOf(const std::string& mailFilePath) override;
  // The file's last line is kThunderbirdPartsSetting (and maybe a line end), or follows the
  // folder's closing separator without a line end between them.
  bool WantsThunderbirdParts() override;
  // What follows "NameTemplate=" on a line of its own after the folder's; "" without one.
  std::string NameTemplateText() override;

  struct Choices {
    bool thunderbirdParts = false;
    std::string nameTemplate;  // "" for none; one line
  };
  // The file anew with the folder's line kept and the settings' lines for `choices`, made
  // beside it and renamed over it, so that a failed write leaves the old one. False with
  // the reason when it cannot be written or a choice cannot be a line of the file.
  bool SaveSettings(const Choices& choices, std::string& error);

  const std::string& SettingsPath() const { return settingsPath_; }

 private:
  // The file's text as a text read delivers it, every CR byte dropped, without its last line
  // end; the settings' lines at its end, when they are there, are left out and noted.
  struct Lines {
    bool thunderbirdParts = false;
    std::string nameTemplate;
  };
  std::optional<std::string> ReadText(Lines& settings) const;

  std::string settingsPath_;
};

// The directory of the running executable with its closing separator; empty when the
// platform cannot tell.
std::string ProgramDirectory();

}  // namespace vantrel
