// A mail account as the window keeps it: the address, the server and how to sign in. The
// secret is never part of it; it lives in the system's keyring (keyring.h).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vantrel::accounts {

enum class Security {
  ImplicitTls,  // TLS from the first byte (port 993)
  StartTls,     // plain text switched to TLS before the login (port 143)
};

enum class SignIn {
  Password,
  OAuth2,  // the provider's sign-in in the browser; the IMAP login by XOAUTH2
};

// Where the mail of an address is served, as a lookup found it or the user typed it.
struct Server {
  QString host;
  quint16 port = 993;
  Security security = Security::ImplicitTls;
  SignIn signIn = SignIn::Password;
  QString oauthProvider;  // with SignIn::OAuth2: whose sign-in ("google", "microsoft")
  QString login;          // the user name of the login; the address when empty
  bool operator==(const Server&) const = default;
};

struct Account {
  QString name;     // what the user calls it; unique among the accounts
  QString address;  // me@example.org
  Server server;
  QStringList folders;  // the folders picked for a run; none: INBOX
  // The login's user name: the server's, else the address.
  QString Login() const { return server.login.isEmpty() ? address : server.login; }
};

// The part after the last "@", in lower case; empty when the text is no address.
QString DomainOf(const QString& address);

// The OAuth 2 provider ("google", "microsoft") whose sign-in a server takes; empty for a
// server that knows none.
QString OAuthProviderForHost(const QString& host);

// The imaps:// (or imap:// for STARTTLS) address of `folder` on the account, as the batch
// tool and the IMAP library take it: the login and the folder percent-encoded.
QString ImapAddressOf(const Account& account, const QString& folder);

}  // namespace vantrel::accounts
