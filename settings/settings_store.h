// Where the run keeps the folder of the first mail file chosen. The window program stores
// it in the settings file beside the executable; the batch tool keeps nothing.
#pragma once

#include <optional>
#include <string>

namespace vantrel {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The remembered folder, or no value when nothing is stored (or it cannot be read).
  virtual std::optional<std::string> ReadInitialFolder() = 0;
  // Called once, after the user chose a mail file, only when ReadInitialFolder found nothing.
  // Failing to store it never stops the run.
  virtual void RememberFolderOf(const std::string& mailFilePath) = 0;
  // Whether removed attachments leave Thunderbird's own parts instead of the listing.
  virtual bool WantsThunderbirdParts() { return false; }
  // The name template that files the attachments the rest of a file detaches
  // ("{date:%Y}/{from}/{name}"); "" for none.
  virtual std::string NameTemplateText() { return ""; }
};

class NoSettings final : public SettingsStore {
 public:
  std::optional<std::string> ReadInitialFolder() override { return std::nullopt; }
  void RememberFolderOf(const std::string&) override {}
};

}  // namespace vantrel
