// The OAuth 2 sign-in of a desktop mail program (RFC 8252): the provider's page in the
// system's browser, its redirect to a port on the loopback that only this program listens
// on, and the code exchanged for tokens with PKCE (RFC 7636, S256).
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "account_store.h"
#include "oauth_tokens.h"

class QNetworkAccessManager;
class QOAuth2AuthorizationCodeFlow;
class QOAuthHttpServerReplyHandler;

namespace vantrel::accounts {

// A PKCE pair: a verifier of 43 characters from 32 random bytes, and its S256 challenge.
struct Pkce {
  QByteArray verifier;
  QByteArray challenge;
  static Pkce Make();
  static QByteArray ChallengeOf(const QByteArray& verifier);
};

class OAuthSignIn : public QObject {
  Q_OBJECT
 public:
  // Opens the provider's page (QDesktopServices::openUrl in the window, a stand-in in
  // tests); false when no browser could be started.
  using Browser = std::function<bool(const QUrl&)>;
  OAuthSignIn(OAuthClient client, QString loginHint, QNetworkAccessManager& network,
              Browser browser, QObject* parent = nullptr);
  ~OAuthSignIn() override;

  // Starts listening on the loopback and opens the browser; SignedIn or Failed follows once.
  void Start();
  // Stops listening: a later redirect finds no one.
  void Cancel();

 signals:
  void SignedIn(const vantrel::accounts::Tokens& tokens);
  // No browser could be started: the user may open `url` in one by hand, the sign-in waits.
  void OpenByHand(const QUrl& url);
  void Failed(const QString& reason);

 private:
  void Fail(const QString& reason);
  void Finish();

  OAuthClient client_;
  QString loginHint_;
  QNetworkAccessManager& network_;
  Browser browser_;
  Pkce pkce_;
  QOAuthHttpServerReplyHandler* replyHandler_ = nullptr;
  QOAuth2AuthorizationCodeFlow* flow_ = nullptr;
  bool done_ = false;
};

}  // namespace vantrel::accounts
