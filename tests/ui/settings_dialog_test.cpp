// The settings dialog clicked: the placeholders' form and the name template written to
// Vantrel.ini with the folder's line kept, a template the run cannot use refused.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "account_store.h"
#include "settings_dialog.h"
#include "ui_test_support.h"

namespace vantrel::testing {
namespace {

TEST(SettingsDialog, WritesTheChoicesToTheSettingsFile) {
  EnsureApplication();
  ScratchFolder folder;
  folder.Write(QStringLiteral("Vantrel.ini"), "/home/jo/Mail/\n");
  IniSettingsStore settings(folder.Dir());
  accounts::AccountStore accounts(folder.Path(QStringLiteral("accounts.ini")));
  SettingsDialog dialog(settings, accounts);
  dialog.show();
  auto* combo = Find<QComboBox>(&dialog, "placeholdersCombo");
  auto* edit = Find<QLineEdit>(&dialog, "nameTemplateEdit");
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_TRUE(edit->text().isEmpty());

  combo->setCurrentIndex(1);
  // Stops inside a placeholder, so the brace is still open and saving must be refused with the
  // file untouched.
  edit->insert(QStringLiteral("{date:%Y}/{from"));
  Find<QPushButton>(&dialog, "saveButton")->click();
  EXPECT_TRUE(Find<QLabel>(&dialog, "statusLabel")->text().startsWith(u"The name template cannot"));
  EXPECT_EQ(folder.Read(QStringLiteral("Vantrel.ini")), QByteArray("/home/jo/Mail/\n"));
  // Zero is the value a dialog has before it finishes, so this shows that the refused save did not
  // accept it.
  EXPECT_EQ(dialog.result(), 0);

  // Goes in at the cursor, behind the text already there, and completes the template to
  // {date:%Y}/{from}/{name}.
  edit->insert(QStringLiteral("}/{name}"));
  Find<QPushButton>(&dialog, "saveButton")->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The folder's line stays first and the two keys are added below it; index 1 of the combo box is
  // written as "thunderbird".
  EXPECT_EQ(folder.Read(QStringLiteral("Vantrel.ini")),
            QByteArray("/home/jo/Mail/\nNameTemplate={date:%Y}/{from}/{name}\n"
                       "Placeholders=thunderbird\n"));
  EXPECT_TRUE(settings.WantsThunderbirdParts());
  EXPECT_EQ(settings.ReadInitialFolder(), "/home/jo/Mail/");

  // Opened again, it shows what the file holds.
  SettingsDialog again(settings, accounts);
  EXPECT_EQ(Find<QComboBox>(&again, "placeholdersCombo")->currentIndex(), 1);
  EXPECT_EQ(Find<QLineEdit>(&again, "nameTemplateEdit")->text(),
            QStringLiteral("{date:%Y}/{from}/{name}"));
}

}  // namespace
}  // namespace vantrel::testing
