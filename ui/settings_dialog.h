// The settings dialog: what a removed attachment leaves in the mail (Vantrel's listing or
// Thunderbird's own parts) and the name template of detached files, written to Vantrel.ini;
// the sign-ins' client IDs through their own dialog.
#pragma once

#include <QDialog>

#include "account_store.h"
#include "settings_file.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace vantrel {

class SettingsDialog final : public QDialog {
  Q_OBJECT
 public:
  SettingsDialog(IniSettingsStore& settings, accounts::AccountStore& accounts,
                 QWidget* parent = nullptr);

 private:
  void Save();

  IniSettingsStore& settings_;
  QComboBox* placeholdersCombo_ = nullptr;
  QLineEdit* nameTemplateEdit_ = nullptr;
  QLabel* statusLabel_ = nullptr;
};

// "Settings…" in the window's context menu (and Ctrl+,), over the window's settings file.
void OfferSettingsAction(QWidget* window, IniSettingsStore& settings);

}  // namespace vantrel
