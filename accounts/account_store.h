// The accounts and the sign-in settings, kept in accounts.ini in the user's configuration
// folder (XDG_CONFIG_HOME/vantrel): names, addresses, servers, client IDs. Never a password
// or a token: those are in the keyring.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

#include "account.h"

namespace vantrel::accounts {

// Where a provider's sign-in is asked for, and as which registered program.
struct OAuthClient {
  QString provider;  // "google", "microsoft"
  QString clientId;
  QString clientSecret;  // Google gives desktop programs one; it is not kept secret
  QUrl authorizationUrl;
  QUrl tokenUrl;
  QString scope;
  // The redirect's host: Microsoft takes only "localhost" for a desktop program, Google
  // the loopback address.
  QString redirectHost;
};

// The provider's own endpoints and scope, without a client ID.
std::optional<OAuthClient> BuiltInOAuthClient(const QString& provider);

class AccountStore {
 public:
  // `path` empty: accounts.ini in the user's configuration folder.
  explicit AccountStore(QString path = {});

  QList<Account> Accounts() const;
  std::optional<Account> Find(const QString& name) const;
  // Adds the account or replaces the one of its name.
  void Save(const Account& account);
  void Remove(const QString& name);

  // The provider's client as the settings complete it: the user's or the organisation's
  // client ID and secret, and endpoints given instead of the provider's own (a Microsoft
  // tenant's). An endpoint that is not HTTPS (but for the loopback) is not taken.
  std::optional<OAuthClient> Client(const QString& provider) const;
  void SaveClientId(const QString& provider, const QString& clientId, const QString& clientSecret);

  const QString& Path() const { return path_; }

 private:
  QString path_;
};

// Whether a sign-in endpoint may be used: HTTPS, or HTTP to the loopback.
bool IsSafeEndpoint(const QUrl& url);

}  // namespace vantrel::accounts
