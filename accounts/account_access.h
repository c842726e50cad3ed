// What a run needs to log in to an account's server: its IMAP address and the secret from
// the keyring, a fresh access token for a sign-in (refreshed and kept when it ran out).
#pragma once

#include <QNetworkAccessManager>
#include <QString>
#include <optional>

#include "account.h"
#include "account_store.h"
#include "credentials.h"
#include "imap_session.h"
#include "keyring.h"
#include "oauth_tokens.h"

namespace vantrel::accounts {

struct Access {
  std::optional<imap::Secret> secret;
  QString error;
  // The sign-in is gone (its refresh was refused, or it never happened): only signing in
  // again in the browser helps.
  bool signInAgain = false;
};

// A sign-in's access token that serves for less than `lifeSeconds` is renewed first.
Access AccessFor(const Account& account, const AccountStore& store, Keyring& keyring,
                 QNetworkAccessManager& network, int lifeSeconds = 60);

// Keeps a sign-in's tokens, or a password, for the account.
bool KeepTokens(Keyring& keyring, const Account& account, const Tokens& tokens, QString& error);
bool KeepPassword(Keyring& keyring, const Account& account, const QString& password,
                  QString& error);
// The secrets kept under `from` kept under `to` instead (an account renamed).
bool MoveSecrets(Keyring& keyring, const QString& from, const QString& to, QString& error);
// Removes the account's secrets from the keyring.
bool ForgetSecrets(Keyring& keyring, const QString& accountName, QString& error);

// Connects `session` to the account's server and logs in with `secret`: "" when it worked,
// else the refusal or the fault as a sentence. The certificate is checked against the
// system's authorities (or SSL_CERT_FILE's).
QString LogIn(const Account& account, const imap::Secret& secret, imap::ImapSession& session);

// Logs in to the account's server with `secret` and out again: "" when it worked, else the
// server's refusal or the connection's fault as a sentence. The certificate is checked
// against the system's authorities (or SSL_CERT_FILE's). Blocks the caller.
QString TestLogin(const Account& account, const imap::Secret& secret);

}  // namespace vantrel::accounts
