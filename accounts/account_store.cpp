/*
 * Keeps the accounts and the sign-in settings in one INI file, an account in a group named after
 * the hex of its name, a provider in a group starting with "signin-". The path is the only state:
 * the settings are opened anew for each read or write, and the writing methods sync before they
 * return. Client lays the stored settings over the provider's built-in endpoints.
 */
#include "account_store.h"

#include <QHostAddress>
#include <QSettings>
#include <QStandardPaths>

namespace vantrel::accounts {

namespace {

QString DefaultPath() {
  // GenericConfigLocation leaves out the application's name, so the path stays the same whatever
  // the running program is called.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/vantrel/accounts.ini");
}

// Account names become settings groups: one escaped so that "/" or "\" cannot nest them.
QString GroupOf(const QString& name) {
  // "Work" becomes "account-576f726b". Save and Remove find an account by this text alone: with
  // another encoding, Save would put a second entry beside an old one and Remove would miss it.
  return QStringLiteral("account-") + QString::fromLatin1(name.toUtf8().toHex());
}

// Accounts looks for "starttls" and reads any other text as implicit TLS, so the word has to
// change in both places.
QString SecurityText(Security s) {
  return s == Security::ImplicitTls ? QStringLiteral("tls") : QStringLiteral("starttls");
}

// Accounts likewise knows just "oauth2" and takes any other text for a password login.
QString SignInText(SignIn s) {
  return s == SignIn::Password ? QStringLiteral("password") : QStringLiteral("oauth2");
}

}  // namespace

std::optional<OAuthClient> BuiltInOAuthClient(const QString& provider) {
  OAuthClient client;
  client.provider = provider;
  if (provider == u"google") {
    client.authorizationUrl = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    client.tokenUrl = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    client.scope = QStringLiteral("https://mail.google.com/");
    client.redirectHost = QStringLiteral("127.0.0.1");
    return client;
  }
  if (provider == u"microsoft") {
    client.authorizationUrl =
        QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize"));
    client.tokenUrl =
        QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token"));
    // offline_access makes Microsoft hand out a refresh token, without which AccessFor could not
    // renew the sign-in.
    client.scope =
        QStringLiteral("https://outlook.office.com/IMAP.AccessAsUser.All offline_access");
    client.redirectHost = QStringLiteral("localhost");
    return client;
  }
  return std::nullopt;
}

bool IsSafeEndpoint(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == u"https") return true;
  if (url.scheme() != u"http") return false;
  return url.host() == u"localhost" || QHostAddress(url.host()).isLoopback();
}

AccountStore::AccountStore(QString path)
    : path_(path.isEmpty() ? DefaultPath() : std::move(path)) {}

QList<Account> AccountStore::Accounts() const {
  QSettings settings(path_, QSettings::IniFormat);
  QList<Account> accounts;
  for (const QString& group : settings.childGroups()) {
    // The "signin-" groups of the providers are in the same file.
    if (!group.startsWith(u"account-")) continue;
    settings.beginGroup(group);
    Account a;
    a.name = settings.value(QStringLiteral("name")).toString();
    a.address = settings.value(QStringLiteral("address")).toString();
    a.server.host = settings.value(QStringLiteral("host")).toString();
    a.server.port = static_cast<quint16>(settings.value(QStringLiteral("port"), 993).toUInt());
    a.server.security = settings.value(QStringLiteral("security")).toString() == u"starttls"
                            ? Security::StartTls
                            : Security::ImplicitTls;
    a.server.signIn = settings.value(QStringLiteral("signIn")).toString() == u"oauth2"
                          ? SignIn::OAuth2
                          : SignIn::Password;
    a.server.oauthProvider = settings.value(QStringLiteral("oauthProvider")).toString();
    a.server.login = settings.value(QStringLiteral("login")).toString();
    a.folders = settings.value(QStringLiteral("folders")).toStringList();
    settings.endGroup();
    // A group without a name could not be found again by Find, and one without a host could not be
    // connected to.
    if (!a.name.isEmpty() && !a.server.host.isEmpty()) accounts.append(a);
  }
  // Ignoring case puts "alpha" before "Beta"; by character codes "B" (66) would come before "a"
  // (97).
  std::sort(accounts.begin(), accounts.end(), [](const Account& x, const Account& y) {
    return x.name.compare(y.name, Qt::CaseInsensitive) < 0;
  });
  return accounts;
}

// Reads the whole file at each call. Case counts here, unlike in the sorting: "Work" and "work"
// are two accounts, with two groups.
std::optional<Account> AccountStore::Find(const QString& name) const {
  for (const Account& a : Accounts())
    if (a.name == name) return a;
  return std::nullopt;
}

void AccountStore::Save(const Account& a) {
  QSettings settings(path_, QSettings::IniFormat);
  // The group follows from the name, so saving under a new name leaves the old account in place; a
  // rename also needs Remove.
  settings.beginGroup(GroupOf(a.name));
  settings.setValue(QStringLiteral("name"), a.name);
  settings.setValue(QStringLiteral("address"), a.address);
  settings.setValue(QStringLiteral("host"), a.server.host);
  settings.setValue(QStringLiteral("port"), a.server.port);
  settings.setValue(QStringLiteral("security"), SecurityText(a.server.security));
  settings.setValue(QStringLiteral("signIn"), SignInText(a.server.signIn));
  settings.setValue(QStringLiteral("oauthProvider"), a.server.oauthProvider);
  settings.setValue(QStringLiteral("login"), a.server.login);
  settings.setValue(QStringLiteral("folders"), a.folders);
  settings.endGroup();
  settings.sync();
}

void AccountStore::Remove(const QString& name) {
  QSettings settings(path_, QSettings::IniFormat);
  // Takes out the whole group. The account's secrets stay in the keyring until ForgetSecrets is
  // called.
  settings.remove(GroupOf(name));
  settings.sync();
}

std::optional<OAuthClient> AccountStore::Client(const QString& provider) const {
  // A provider without built-in endpoints gives nothing, even if the file has a group for it. The
  // client ID may still come back empty, which AccessFor checks.
  std::optional<OAuthClient> client = BuiltInOAuthClient(provider);
  if (!client) return std::nullopt;
  QSettings settings(path_, QSettings::IniFormat);
  settings.beginGroup(QStringLiteral("signin-") + provider);
  client->clientId = settings.value(QStringLiteral("clientId")).toString().trimmed();
  client->clientSecret = settings.value(QStringLiteral("clientSecret")).toString().trimmed();
  const QUrl authorization(settings.value(QStringLiteral("authorizationUrl")).toString());
  const QUrl token(settings.value(QStringLiteral("tokenUrl")).toString());
  // The two endpoints are judged separately. A missing setting makes an empty, invalid URL, so the
  // built-in one stays.
  if (IsSafeEndpoint(authorization)) client->authorizationUrl = authorization;
  if (IsSafeEndpoint(token)) client->tokenUrl = token;
  const QString scope = settings.value(QStringLiteral("scope")).toString().trimmed();
  if (!scope.isEmpty()) client->scope = scope;
  return client;
}

void AccountStore::SaveClientId(const QString& provider, const QString& clientId,
                                const QString& clientSecret) {
  QSettings settings(path_, QSettings::IniFormat);
  // Just the ID and the secret are written, so endpoints and scope set in the same group outlive a
  // change of client.
  settings.beginGroup(QStringLiteral("signin-") + provider);
  settings.setValue(QStringLiteral("clientId"), clientId.trimmed());
  settings.setValue(QStringLiteral("clientSecret"), clientSecret.trimmed());
  settings.endGroup();
  settings.sync();
}

}  // namespace vantrel::accounts
