/*
 * Gets the secret for an account's login from the keyring and tries it on the server. AccessFor
 * reads a password or a set of tokens, depending on the kind of sign-in, and renews an access
 * token that is about to run out. Failures come back as sentences, in Access::error, an error
 * parameter or the returned string. The keyring entries hang on the account's name, so a renamed
 * account finds its secrets again only after MoveSecrets.
 */
#include "account_access.h"

#include "imap_address.h"
#include "imap_session.h"
#include "oauth_tokens.h"

namespace vantrel::accounts {

namespace {

imap::Secret SecretOf(const QString& text, bool token) {
  imap::Secret s;
  s.isOauth2Token = token;
  s.text = text.toStdString();
  return s;
}

}  // namespace

Access AccessFor(const Account& account, const AccountStore& store, Keyring& keyring,
                 QNetworkAccessManager& network, int lifeSeconds) {
  Access access;
  QString error;
  if (account.server.signIn == SignIn::Password) {
    const std::optional<QByteArray> password = keyring.Read(PasswordKey(account.name), error);
    if (!password) {
      access.error =
          error.isEmpty()
              ? QStringLiteral("no password is kept for the account %1").arg(account.name)
              : error;
      return access;
    }
    access.secret = SecretOf(QString::fromUtf8(*password), false);
    return access;
  }
  const std::optional<QByteArray> json = keyring.Read(TokensKey(account.name), error);
  // A keyring that could not be asked is reported as such; a missing entry goes on to "not signed
  // in" below, which asks for a new sign-in.
  if (!json && !error.isEmpty()) {
    access.error = error;
    return access;
  }
  const std::optional<Tokens> tokens = json ? Tokens::FromJson(*json) : std::nullopt;
  if (!tokens) {
    access.error = QStringLiteral("the account %1 is not signed in").arg(account.name);
    access.signInAgain = true;
    return access;
  }
  // A token with enough life left is handed out without touching the network or the client
  // settings.
  if (tokens->AccessFresh(QDateTime::currentDateTimeUtc(), lifeSeconds)) {
    access.secret = SecretOf(tokens->access, true);
    return access;
  }
  const std::optional<OAuthClient> client = store.Client(account.server.oauthProvider);
  if (!client || client->clientId.isEmpty()) {
    access.error = QStringLiteral("no client ID is set for the sign-in of %1").arg(account.name);
    return access;
  }
  const RefreshResult refreshed = RefreshTokens(network, *client, tokens->refresh);
  if (!refreshed.tokens) {
    access.error = refreshed.signInAgain
                       ? QStringLiteral("the sign-in of %1 has ended (%2): sign in again")
                             .arg(account.name, refreshed.error)
                       : QStringLiteral("the sign-in of %1 could not be renewed: %2")
                             .arg(account.name, refreshed.error);
    access.signInAgain = refreshed.signInAgain;
    return access;
  }
  // The renewed set is kept before it is used: OAuth 2 lets a provider replace the refresh token
  // at a renewal, and the next run reads it from the keyring. When keeping fails, no secret is
  // handed out.
  if (!KeepTokens(keyring, account, *refreshed.tokens, error)) {
    access.error = error;
    return access;
  }
  access.secret = SecretOf(refreshed.tokens->access, true);
  return access;
}

bool KeepTokens(Keyring& keyring, const Account& account, const Tokens& tokens, QString& error) {
  return keyring.Write(TokensKey(account.name), tokens.ToJson(), error);
}

bool KeepPassword(Keyring& keyring, const Account& account, const QString& password,
                  QString& error) {
  return keyring.Write(PasswordKey(account.name), password.toUtf8(), error);
}

bool MoveSecrets(Keyring& keyring, const QString& from, const QString& to, QString& error) {
  for (const auto key : {PasswordKey, TokensKey}) {
    // An account may have just one of the two secrets, so a missing one is passed over while a
    // keyring fault stops the move. The old entries are removed after the loop, so a failed write
    // leaves them in place.
    const std::optional<QByteArray> secret = keyring.Read(key(from), error);
    if (!error.isEmpty()) return false;
    if (secret && !keyring.Write(key(to), *secret, error)) return false;
  }
  return ForgetSecrets(keyring, from, error);
}

// Stops at the first failure. As removing a missing entry counts as success, the call can be
// repeated.
bool ForgetSecrets(Keyring& keyring, const QString& accountName, QString& error) {
  return keyring.Remove(PasswordKey(accountName), error) &&
         keyring.Remove(TokensKey(accountName), error);
}

QString LogIn(const Account& account, const imap::Secret& secret, imap::ImapSession& session) {
  std::string error;
  // The empty folder makes ImapAddressOf write INBOX, so the parser gets an address with a folder
  // in it.
  const std::optional<imap::ImapAddress> address =
      imap::ParseImapAddress(ImapAddressOf(account, {}).toStdString(), error);
  if (!address || !session.Connect(*address, {}, secret, error))
    return QString::fromStdString(error);
  return {};
}

QString TestLogin(const Account& account, const imap::Secret& secret) {
  imap::ImapSession session;
  const QString refused = LogIn(account, secret, session);
  if (refused.isEmpty()) session.Logout();
  return refused;
}

}  // namespace vantrel::accounts
