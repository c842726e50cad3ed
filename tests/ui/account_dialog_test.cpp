// The account dialog, its real widgets clicked: the server found for an address (the
// providers' table, SRV records fed by the test, none found), and an account typed by hand
// and saved, its password in the keyring only.
#include "account_dialog_fixture.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>

namespace vantrel::testing {
namespace {

TEST_F(AccountDialogTest, ShowsTheServerFoundOrAsksForIt) {
  MemoryKeyring keyring;
  Open(keyring, dir_.filePath(QStringLiteral("accounts.ini")));
  resolver_.records[QStringLiteral("_imaps._tcp.example.net")] = {
      {QStringLiteral("mail.example.net."), 993, 0, 0}};

  FindServerOf(QStringLiteral("jo@gmail.com"));
  EXPECT_EQ(Edit("hostEdit")->text(), QStringLiteral("imap.gmail.com"));
  EXPECT_EQ(Find<QSpinBox>(dialog_.get(), "portSpin")->value(), 993);
  EXPECT_EQ(Combo("signInCombo")->currentData().toString(), QStringLiteral("google"));
  EXPECT_FALSE(Edit("passwordEdit")->isEnabled());
  EXPECT_TRUE(Button("signInButton")->isEnabled());
  EXPECT_EQ(Edit("nameEdit")->text(), QStringLiteral("jo@gmail.com"));

  // No client ID yet: the sign-in says where it goes instead of opening a browser.
  EXPECT_TRUE(ClickAndWait("signInButton").contains(u"No client ID")) << Status().toStdString();
  // Given under Client IDs, it is kept in the settings.
  QTimer::singleShot(0, [] {
    QWidget* settings = QApplication::activeModalWidget();
    ASSERT_NE(settings, nullptr);
    Find<QLineEdit>(settings, "googleIdEdit")->insert(QStringLiteral("my-id.apps.example"));
    Find<QLineEdit>(settings, "microsoftIdEdit")->insert(QStringLiteral("ms-id"));
    Find<QPushButton>(settings, "saveButton")->click();
  });
  Button("clientIdsButton")->click();
  EXPECT_EQ(store_->Client(QStringLiteral("google"))->clientId.toStdString(), "my-id.apps.example");
  EXPECT_EQ(store_->Client(QStringLiteral("microsoft"))->clientId.toStdString(), "ms-id");

  FindServerOf(QStringLiteral("jo@example.net"));
  EXPECT_EQ(Edit("hostEdit")->text(), QStringLiteral("mail.example.net"));
  EXPECT_TRUE(FoundText().contains(u"DNS records of example.net")) << FoundText().toStdString();
  EXPECT_EQ(Combo("signInCombo")->currentIndex(), 0);
  EXPECT_TRUE(Edit("passwordEdit")->isEnabled());

  FindServerOf(QStringLiteral("jo@nowhere.example"));
  EXPECT_TRUE(FoundText().startsWith(u"No server was found for nowhere.example"));
  EXPECT_EQ(dialog_->focusWidget(), Edit("hostEdit"));

  // Saved by hand: the typed password goes to the keyring only.
  Type("hostEdit", QStringLiteral("imap.nowhere.example"));
  Combo("securityCombo")->setCurrentIndex(1);
  EXPECT_EQ(Find<QSpinBox>(dialog_.get(), "portSpin")->value(), 143);
  Type("passwordEdit", QStringLiteral("typed-secret"));
  ClickAndWait("saveButton");
  EXPECT_EQ(keyring.secrets[accounts::PasswordKey(QStringLiteral("jo@nowhere.example"))],
            QByteArray("typed-secret"));
  QFile ini(store_->Path());
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  EXPECT_FALSE(ini.readAll().contains("typed-secret"));
  EXPECT_TRUE(Edit("passwordEdit")->text().isEmpty());
  EXPECT_EQ(Edit("passwordEdit")->placeholderText(),
            QStringLiteral("kept in the system's keyring"));
  const auto saved = store_->Find(QStringLiteral("jo@nowhere.example"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->server.host, QStringLiteral("imap.nowhere.example"));
  EXPECT_EQ(saved->server.security, accounts::Security::StartTls);
  EXPECT_EQ(Find<QListWidget>(dialog_.get(), "accountList")->count(), 1);

  // Renamed: one account under the new name, its password moved along.
  Type("nameEdit", QStringLiteral("Nowhere"));
  EXPECT_TRUE(ClickAndWait("saveButton").contains(u"saved"));
  EXPECT_EQ(store_->Accounts().size(), 1);
  EXPECT_EQ(keyring.secrets.count(accounts::PasswordKey(QStringLiteral("jo@nowhere.example"))), 0u);
  EXPECT_EQ(keyring.secrets[accounts::PasswordKey(QStringLiteral("Nowhere"))],
            QByteArray("typed-secret"));
  // A new account may not take a name in use.
  Button("newButton")->click();
  FindServerOf(QStringLiteral("jo@gmail.com"));
  Type("nameEdit", QStringLiteral("Nowhere"));
  EXPECT_TRUE(ClickAndWait("saveButton").contains(u"exists already")) << Status().toStdString();
  EXPECT_EQ(store_->Find(QStringLiteral("Nowhere"))->server.host,
            QStringLiteral("imap.nowhere.example"));

  // Removed, after the question: the account and its password are gone.
  Find<QListWidget>(dialog_.get(), "accountList")->setCurrentRow(0);
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Yes)->click();
  });
  EXPECT_TRUE(ClickAndWait("removeButton").contains(u"removed")) << Status().toStdString();
  EXPECT_TRUE(store_->Accounts().isEmpty());
  EXPECT_TRUE(keyring.secrets.empty());
}

}  // namespace
}  // namespace vantrel::testing
