// The account dialog with the services that tests/accounts/services_test.py starts and
// names in the environment (a keyring in a private D-Bus session, an OAuth 2 server and
// Dovecot on the loopback): a password account and a sign-in account tested against Dovecot
// and saved, and a sign-in whose refresh is refused asking again. Run by that script only.
#include "account_dialog_fixture.h"

#include <QSettings>
#include <QTreeWidget>

namespace vantrel::testing {
namespace {

class AccountDialogServicesTest : public AccountDialogTest {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("VANTREL_TEST_OAUTH_URL").isEmpty())
      GTEST_SKIP() << "needs the services of tests/accounts/services_test.py";
    // The settings where the program keeps them (XDG_CONFIG_HOME of the test).
    const accounts::AccountStore settings;
    const QString oauth = qEnvironmentVariable("VANTREL_TEST_OAUTH_URL");
    {
      QSettings s(settings.Path(), QSettings::IniFormat);
      s.setValue(QStringLiteral("signin-google/authorizationUrl"),
                 oauth + QStringLiteral("/authorize"));
      s.setValue(QStringLiteral("signin-google/tokenUrl"), oauth + QStringLiteral("/token"));
      s.setValue(QStringLiteral("signin-google/clientId"),
                 qEnvironmentVariable("VANTREL_TEST_CLIENT_ID"));
      s.setValue(QStringLiteral("signin-google/clientSecret"),
                 qEnvironmentVariable("VANTREL_TEST_CLIENT_SECRET"));
    }
    Open(keyring_, settings.Path());
  }

  void TypeDovecotServer(const QString& name, const QString& address) {
    Button("newButton")->click();
    FindServerOf(address);
    Type("nameEdit", name);
    Type("hostEdit", QStringLiteral("127.0.0.1"));
    Find<QSpinBox>(dialog_.get(), "portSpin")
        ->setValue(qEnvironmentVariable("VANTREL_TEST_IMAP_PORT").toInt());
    Type("loginEdit", qEnvironmentVariable("VANTREL_TEST_IMAP_USER"));
  }

  accounts::SystemKeyring keyring_;
};

TEST_F(AccountDialogServicesTest, PasswordAccountTestedAgainstDovecotAndSaved) {
  TypeDovecotServer(QStringLiteral("Dovecot"), QStringLiteral("alice@example.org"));
  const QString password = qEnvironmentVariable("VANTREL_TEST_IMAP_PASSWORD");

  Type("passwordEdit", QStringLiteral("wrong password"));
  EXPECT_TRUE(ClickAndWait("testButton").startsWith(u"The login failed")) << Status().toStdString();
  Type("passwordEdit", password);
  EXPECT_TRUE(ClickAndWait("testButton").contains(u"works")) << Status().toStdString();
  EXPECT_FALSE(Status().contains(password));
  EXPECT_TRUE(ClickAndWait("saveButton").contains(u"saved")) << Status().toStdString();

  // From the keyring now: the field stays empty, the login still works.
  EXPECT_TRUE(Edit("passwordEdit")->text().isEmpty());
  EXPECT_TRUE(ClickAndWait("testButton").contains(u"works")) << Status().toStdString();
  QString error;
  EXPECT_EQ(keyring_.Read(accounts::PasswordKey(QStringLiteral("Dovecot")), error),
            std::optional<QByteArray>(password.toUtf8()));

  // The folders as a tree with their sizes; the one ticked is kept with the account.
  EXPECT_TRUE(ClickAndWait("foldersButton").startsWith(u"Tick the folders"))
      << Status().toStdString();
  auto* tree = Find<QTreeWidget>(dialog_.get(), "folderTree");
  const QList<QTreeWidgetItem*> year =
      tree->findItems(QStringLiteral("2024"), Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(year.size(), 1);
  EXPECT_EQ(year[0]->parent()->text(0), QStringLiteral("Archive"));
  EXPECT_EQ(year[0]->text(1), QStringLiteral("2"));
  EXPECT_TRUE(year[0]->text(2).contains(u"KiB") || year[0]->text(2).contains(u"bytes"))
      << year[0]->text(2).toStdString();
  EXPECT_EQ(tree->findItems(QStringLiteral("INBOX"), Qt::MatchExactly)[0]->text(1),
            QStringLiteral("0"));
  year[0]->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(ClickAndWait("saveButton").contains(u"saved"));
  EXPECT_EQ(store_->Find(QStringLiteral("Dovecot"))->folders,
            QStringList{QStringLiteral("Archive/2024")});
}

TEST_F(AccountDialogServicesTest, SignInTestedSavedAndAskedAgainWhenItEnds) {
  TypeDovecotServer(QStringLiteral("Dovecot sign-in"), QStringLiteral("alice@signin.example"));
  Combo("signInCombo")->setCurrentIndex(Combo("signInCombo")->findData(QStringLiteral("google")));
  EXPECT_TRUE(ClickAndWait("signInButton").startsWith(u"Signed in with Google"))
      << Status().toStdString();
  EXPECT_TRUE(ClickAndWait("testButton").contains(u"works")) << Status().toStdString();
  EXPECT_TRUE(ClickAndWait("saveButton").contains(u"saved")) << Status().toStdString();
  QString error;
  const QString key = accounts::TokensKey(QStringLiteral("Dovecot sign-in"));
  auto tokens = accounts::Tokens::FromJson(keyring_.Read(key, error).value_or(QByteArray()));
  ASSERT_TRUE(tokens);

  // The access token ran out and the provider no longer takes the refresh token.
  tokens->expiry = QDateTime::currentDateTimeUtc().addSecs(-5);
  tokens->refresh = QStringLiteral("rt-revoked");
  ASSERT_TRUE(keyring_.Write(key, tokens->ToJson(), error));
  EXPECT_TRUE(ClickAndWait("testButton").contains(u"Sign in again")) << Status().toStdString();
  EXPECT_EQ(dialog_->focusWidget(), Button("signInButton"));
  EXPECT_TRUE(ClickAndWait("signInButton").startsWith(u"Signed in")) << Status().toStdString();
  EXPECT_TRUE(ClickAndWait("saveButton").contains(u"saved"));
  EXPECT_TRUE(ClickAndWait("testButton").contains(u"works")) << Status().toStdString();
}

}  // namespace
}  // namespace vantrel::testing
