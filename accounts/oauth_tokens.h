// The tokens of an OAuth 2 sign-in as the keyring keeps them, and their refresh.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QString>
#include <optional>

#include "account_store.h"

namespace vantrel::accounts {

struct Tokens {
  QString access;
  QString refresh;
  QDateTime expiry;  // invalid: not told

  QByteArray ToJson() const;
  static std::optional<Tokens> FromJson(const QByteArray& json);
  // The access token serves for `seconds` yet (by default a minute, for the login on the way).
  bool AccessFresh(const QDateTime& now, int seconds = 60) const;
};

// The token endpoint's answer to a grant or refresh (RFC 6749, 5.1); `refreshBefore` is kept
// when the answer brings no new refresh token. Nothing, with the reason, for an error answer.
std::optional<Tokens> TokensFromReply(const QByteArray& body, const QString& refreshBefore,
                                      const QDateTime& now, QString& error);

struct RefreshResult {
  std::optional<Tokens> tokens;
  QString error;
  // The provider refused the refresh token (revoked, expired, another client's): only a
  // new sign-in in the browser helps. False for a network fault, which may pass.
  bool signInAgain = false;
};

// A new access token for `refresh` from the client's token endpoint (RFC 6749, 6), waited
// for in an event loop of its own.
RefreshResult RefreshTokens(QNetworkAccessManager& network, const OAuthClient& client,
                            const QString& refresh);

}  // namespace vantrel::accounts
