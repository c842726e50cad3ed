// The accounts against real services that services_test.py starts and names in the
// environment: the system's keyring (GNOME Keyring in a private D-Bus session), an OAuth 2
// server and Dovecot on the loopback. Skipped when run without them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include "account_access.h"
#include "account_store.h"
#include "core_application.h"
#include "keyring.h"
#include "loopback_browser.h"
#include "oauth_sign_in.h"

namespace vantrel::accounts {
namespace {

// The login tests follow an account's secret all the way: a password or the tokens of a sign-in go
// into the keyring, AccessFor turns them into a secret, renewing an expired token, and TestLogin
// tries that secret on Dovecot, returning an empty text on success. The fixture first points the
// endpoints of both providers at the local OAuth server through the settings file, so the sign-in
// code runs as it does for a real provider. The remaining tests look at the redirect asked of
// Microsoft and at sign-ins that must fail with a reason. Addresses, ports and credentials come
// from the environment through this helper, which gives an empty string for an unset variable.
QString Env(const char* name) {
  return qEnvironmentVariable(name);
}

// googletest makes a new fixture for each test, so the settings folder starts empty every time.
// The keyring belongs to the session and outlives the fixture.
class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test meets the store_ that is
    // still empty here.
    if (Env("VANTREL_TEST_OAUTH_URL").isEmpty())
      GTEST_SKIP() << "needs the services of services_test.py";
    store_.emplace(dir_.filePath(QStringLiteral("accounts.ini")));
    const QString oauth = Env("VANTREL_TEST_OAUTH_URL");
    QSettings s(store_->Path(), QSettings::IniFormat);
    // These keys override the built-in endpoints. Plain http would be refused for another host but
    // is accepted on the loopback.
    s.setValue(QStringLiteral("signin-google/authorizationUrl"),
               oauth + QStringLiteral("/authorize"));
    s.setValue(QStringLiteral("signin-google/tokenUrl"), oauth + QStringLiteral("/token"));
    s.setValue(QStringLiteral("signin-microsoft/authorizationUrl"),
               oauth + QStringLiteral("/authorize"));
    s.setValue(QStringLiteral("signin-microsoft/tokenUrl"), oauth + QStringLiteral("/token"));
    // Puts the endpoints into the file before the store writes its client ID to the same one.
    s.sync();
    store_->SaveClientId(QStringLiteral("google"), Env("VANTREL_TEST_CLIENT_ID"),
                         Env("VANTREL_TEST_CLIENT_SECRET"));
  }

  Account Dovecot(SignIn signIn) const {
    Account a;
    // Secrets are filed in the keyring under the account's name, so the name of the running test
    // keeps one test from finding what another left behind.
    a.name = QStringLiteral("test ") +
             QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    a.address = Env("VANTREL_TEST_IMAP_USER") + QStringLiteral("@example.org");
    a.server.host = QStringLiteral("127.0.0.1");
    a.server.port = static_cast<quint16>(Env("VANTREL_TEST_IMAP_PORT").toUInt());
    a.server.security = Security::ImplicitTls;
    a.server.signIn = signIn;
    // The login is set because Dovecot knows the bare user name, while the address has
    // @example.org added to it.
    a.server.login = Env("VANTREL_TEST_IMAP_USER");
    return a;
  }

  // Signs in through the loopback server, the browser stand-in following its redirect.
  std::optional<Tokens> SignInOnce(QString& failure, QUrl* opened = nullptr,
                                   const QString& provider = QStringLiteral("google")) {
    const auto client = store_->Client(provider);
    // The callback takes the place of opening the user's browser. It also hands the URL to the
    // caller, who can then check what the authorization page was asked for.
    OAuthSignIn signIn(*client, QStringLiteral("jo@example.org"), network_, [&](const QUrl& url) {
      if (opened != nullptr) *opened = url;
      browser_.Open(url);
      return true;
    });
    std::optional<Tokens> tokens;
    // A flag of its own ends the wait, because a failed sign-in leaves the tokens empty.
    bool over = false;
    QObject::connect(&signIn, &OAuthSignIn::SignedIn, [&](const Tokens& t) {
      tokens = t;
      over = true;
    });
    QObject::connect(&signIn, &OAuthSignIn::Failed, [&](const QString& why) {
      failure = why;
      over = true;
    });
    signIn.Start();
    QTimer::singleShot(20000, [&] {
      failure = QStringLiteral("timed out");
      over = true;
    });
    while (!over) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return tokens;
  }

  // First: the network objects below need the application.
  const bool application_ = (EnsureCoreApplication("accounts_service_test"), true);
  // Declared before store_, so it is destroyed after it and the folder still exists as long as the
  // store does.
  QTemporaryDir dir_;
  std::optional<AccountStore> store_;
  QNetworkAccessManager network_;
  testing::LoopbackBrowser browser_;
  SystemKeyring keyring_;
};

TEST_F(Services, PasswordIsKeptInTheKeyringNotInTheSettings) {
  const Account account = Dovecot(SignIn::Password);
  store_->Save(account);
  const QString password = Env("VANTREL_TEST_IMAP_PASSWORD");
  QString error;
  ASSERT_TRUE(KeepPassword(keyring_, account, password, error)) << error.toStdString();

  // The raw bytes of the file are searched, so the password would be found under whatever key it
  // was written.
  QFile ini(store_->Path());
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  EXPECT_FALSE(ini.readAll().contains(password.toUtf8()));

  // Another keyring object (as another run would have) reads it back; the login works.
  SystemKeyring again;
  const Access access = AccessFor(account, *store_, again, network_);
  ASSERT_TRUE(access.secret) << access.error.toStdString();
  EXPECT_EQ(access.secret->text, password.toStdString());
  EXPECT_FALSE(access.secret->isOauth2Token);
  EXPECT_EQ(TestLogin(account, *access.secret).toStdString(), "");

  // A wrong password must give an error text; this shows that the empty text above stands for a
  // login that was really checked.
  imap::Secret wrong;
  wrong.text = "not the password";
  EXPECT_NE(TestLogin(account, wrong), QString());

  ASSERT_TRUE(ForgetSecrets(keyring_, account.name, error)) << error.toStdString();
  // The account is still in the settings and only its secret is gone, so the error has to name the
  // missing password.
  const Access gone = AccessFor(account, *store_, keyring_, network_);
  EXPECT_FALSE(gone.secret);
  EXPECT_TRUE(gone.error.contains(u"no password")) << gone.error.toStdString();
}

TEST_F(Services, SignInWithPkceThenXoauth2LoginAndRefresh) {
  QString failure;
  QUrl opened;
  const std::optional<Tokens> tokens = SignInOnce(failure, &opened);
  ASSERT_TRUE(tokens) << failure.toStdString();
  EXPECT_FALSE(tokens->refresh.isEmpty());
  // The page asked for: PKCE S256, the loopback redirect, the address as a hint.
  const QUrlQuery asked(opened);
  EXPECT_EQ(asked.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
  EXPECT_TRUE(
      asked.queryItemValue(QStringLiteral("redirect_uri")).startsWith(u"http://127.0.0.1:"));
  // Google gives out a refresh token only when the page is asked for offline access.
  EXPECT_EQ(asked.queryItemValue(QStringLiteral("access_type")), QStringLiteral("offline"));
  // The page may carry only the challenge, a hash of the verifier. The verifier itself is for the
  // token request, where it proves that the same program is asking.
  EXPECT_FALSE(asked.hasQueryItem(QStringLiteral("code_verifier")));

  Account account = Dovecot(SignIn::OAuth2);
  // Names the client whose token endpoint AccessFor uses for the refresh further down.
  account.server.oauthProvider = QStringLiteral("google");
  QString error;
  ASSERT_TRUE(KeepTokens(keyring_, account, *tokens, error)) << error.toStdString();
  Access access = AccessFor(account, *store_, keyring_, network_);
  ASSERT_TRUE(access.secret) << access.error.toStdString();
  EXPECT_TRUE(access.secret->isOauth2Token);
  // A token that is still fresh is handed out as it is, without a refresh.
  EXPECT_EQ(access.secret->text, tokens->access.toStdString());
  EXPECT_EQ(TestLogin(account, *access.secret).toStdString(), "");

  // The access token ran out: a refresh gives a new one, kept for the next run.
  Tokens expired = *tokens;
  // Only the expiry is moved, to ten seconds ago; the refresh token stays valid, so AccessFor can
  // renew without the user.
  expired.expiry = QDateTime::currentDateTimeUtc().addSecs(-10);
  ASSERT_TRUE(KeepTokens(keyring_, account, expired, error));
  access = AccessFor(account, *store_, keyring_, network_);
  ASSERT_TRUE(access.secret) << access.error.toStdString();
  EXPECT_NE(access.secret->text, tokens->access.toStdString());
  EXPECT_EQ(TestLogin(account, *access.secret).toStdString(), "");
  // Read straight from the keyring, to show that AccessFor stored the renewed token and did not
  // merely return it.
  const auto kept = Tokens::FromJson(*keyring_.Read(TokensKey(account.name), error));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->access.toStdString(), access.secret->text);
  // The refresh token must still be there after the renewal, or the next expiry would force a new
  // sign-in.
  EXPECT_EQ(kept->refresh, tokens->refresh);
  EXPECT_TRUE(kept->AccessFresh(QDateTime::currentDateTimeUtc()));

  // A refresh token the provider no longer takes: sign in again.
  expired.refresh = QStringLiteral("rt-revoked");
  // The expiry still lies in the past, so AccessFor has to try the refresh and meets the refusal.
  ASSERT_TRUE(KeepTokens(keyring_, account, expired, error));
  access = AccessFor(account, *store_, keyring_, network_);
  EXPECT_FALSE(access.secret);
  // The flag lets a caller offer a new sign-in without searching the error text.
  EXPECT_TRUE(access.signInAgain);
  EXPECT_TRUE(access.error.contains(u"sign in again")) << access.error.toStdString();
}

// Microsoft takes only http://localhost as a desktop program's redirect: the browser is sent
// there, to the port that listens on the loopback.
TEST_F(Services, MicrosoftSignInRedirectsToLocalhost) {
  // SetUp saves a client ID for Google alone, and a sign-in without one fails.
  store_->SaveClientId(QStringLiteral("microsoft"), Env("VANTREL_TEST_CLIENT_ID"),
                       Env("VANTREL_TEST_CLIENT_SECRET"));
  QString failure;
  QUrl opened;
  const std::optional<Tokens> tokens = SignInOnce(failure, &opened, QStringLiteral("microsoft"));
  ASSERT_TRUE(tokens) << failure.toStdString();
  // The redirect is itself a URL inside a query, so it is fully decoded before its host and port
  // can be read.
  const QUrl redirect(
      QUrlQuery(opened).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
  EXPECT_EQ(redirect.scheme().toStdString(), "http");
  EXPECT_EQ(redirect.host().toStdString(), "localhost");
  // QUrl gives -1 where no port is named, so this demands an explicit one.
  EXPECT_GT(redirect.port(), 0);
  EXPECT_TRUE(
      QUrlQuery(opened).queryItemValue(QStringLiteral("scope")).contains(u"offline_access"));
  // Microsoft is asked for a refresh token through the offline_access scope; access_type is
  // Google's parameter and must not be sent here.
  EXPECT_FALSE(QUrlQuery(opened).hasQueryItem(QStringLiteral("access_type")));
}

TEST_F(Services, SignInRefusedWithoutTheRightClient) {
  // The authorization request now carries an ID the server does not know, so the sign-in must end
  // with a reason and without tokens.
  store_->SaveClientId(QStringLiteral("google"), QStringLiteral("someone-else"), {});
  QString failure;
  EXPECT_FALSE(SignInOnce(failure));
  EXPECT_FALSE(failure.isEmpty());

  // The token endpoint refuses the client's secret: the sign-in ends with its reason.
  store_->SaveClientId(QStringLiteral("google"), Env("VANTREL_TEST_CLIENT_ID"),
                       QStringLiteral("not the secret"));
  EXPECT_FALSE(SignInOnce(failure));
  EXPECT_TRUE(failure.contains(u"invalid_client")) << failure.toStdString();

  // With an empty ID the message must speak of the client ID. The text left from the sign-in
  // before, with "invalid_client", would not pass the check.
  store_->SaveClientId(QStringLiteral("google"), {}, {});
  EXPECT_FALSE(SignInOnce(failure));
  EXPECT_TRUE(failure.contains(u"client ID")) << failure.toStdString();
}

}  // namespace
}  // namespace vantrel::accounts
