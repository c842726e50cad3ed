// The window's context menu: Settings… and Accounts… open their dialogs over the running
// program, and what Settings saves goes to the program's Vantrel.ini.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>

#include "program_fixture.h"

namespace vantrel::testing {
namespace {

class WindowMenu : public ProgramFixture {};

QWidget* MainWindowWith(const char* action) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->findChild<QAction*>(QString::fromLatin1(action)) != nullptr) return w;
  return nullptr;
}

TEST_F(WindowMenu, SettingsAndAccountsOpenFromTheWindow) {
  // The accounts of this test only.
  qputenv("XDG_CONFIG_HOME", scratch.Path(QStringLiteral("config")).toLocal8Bit());
  QString accountDialog;
  bool asked = false;
  // While the open dialog would be up, the user opens the two dialogs from the window.
  dialogs.onFile = [&](const kit::FileDialogSpec&) {
    if (asked) return;
    asked = true;
    QWidget* window = MainWindowWith("settingsAction");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->contextMenuPolicy(), Qt::ActionsContextMenu);
    auto* settings = window->findChild<QAction*>(QStringLiteral("settingsAction"));
    auto* accounts = window->findChild<QAction*>(QStringLiteral("accountsAction"));
    ASSERT_NE(accounts, nullptr);
    EXPECT_EQ(accounts->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    QTimer::singleShot(0, [] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      Find<QComboBox>(dialog, "placeholdersCombo")->setCurrentIndex(1);
      Find<QPushButton>(dialog, "saveButton")->click();
    });
    settings->trigger();
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      accountDialog = dialog->objectName();
      dialog->close();
    });
    accounts->trigger();
  };
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_TRUE(asked);
  EXPECT_EQ(accountDialog, QStringLiteral("accountDialog"));
  EXPECT_EQ(scratch.Read(QStringLiteral("prog/Vantrel.ini")),
            QByteArray("Placeholders=thunderbird\n"));
  qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace vantrel::testing
