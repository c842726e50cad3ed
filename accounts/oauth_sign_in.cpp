#include "oauth_sign_in.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace vantrel::accounts {

namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// The redirect as the provider must see it: the same port, on the host it registers
// desktop programs with ("localhost" for Microsoft).
QString RedirectOn(const QString& callback, const QString& host) {
  QUrl url(callback);
  url.setHost(host);
  return url.toString(QUrl::EncodeDelimiters);
}

}  // namespace

Pkce Pkce::Make() {
  QByteArray random(32, '\0');
  QRandomGenerator::system()->generate(random.begin(), random.end());
  Pkce p;
  p.verifier = random.toBase64(kBase64Url);
  p.challenge = ChallengeOf(p.verifier);
  return p;
}

QByteArray Pkce::ChallengeOf(const QByteArray& verifier) {
  return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256).toBase64(kBase64Url);
}

OAuthSignIn::OAuthSignIn(OAuthClient client, QString loginHint, QNetworkAccessManager& network,
                         Browser browser, QObject* parent)
    : QObject(parent),
      client_(std::move(client)),
      loginHint_(std::move(loginHint)),
      network_(network),
      browser_(std::move(browser)) {}

OAuthSignIn::~OAuthSignIn() = default;

void OAuthSignIn::Start() {
  if (client_.clientId.isEmpty()) {
    Fail(QStringLiteral("no client ID is set for this provider's sign-in (Settings, Sign-in)"));
    return;
  }
  pkce_ = Pkce::Make();
  // Only the loopback: on every interface, anyone on the network could hand in a code.
  replyHandler_ = new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, this);
  if (!replyHandler_->isListening()) {
    Fail(QStringLiteral("no port on the loopback could be opened for the sign-in's answer"));
    return;
  }
  replyHandler_->setCallbackText(
      QStringLiteral("Vantrel is signed in. You may close this page and go back to Vantrel."));
  flow_ = new QOAuth2AuthorizationCodeFlow(&network_, this);
  flow_->setReplyHandler(replyHandler_);
  flow_->setAuthorizationUrl(client_.authorizationUrl);
  flow_->setAccessTokenUrl(client_.tokenUrl);
  flow_->setClientIdentifier(client_.clientId);
  if (!client_.clientSecret.isEmpty()) flow_->setClientIdentifierSharedKey(client_.clientSecret);
  flow_->setScope(client_.scope);
  const QString redirect = RedirectOn(replyHandler_->callback(), client_.redirectHost);
  const bool google = client_.provider == u"google";
  flow_->setModifyParametersFunction(
      [this, redirect, google](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* p) {
        // The flow writes the loopback address; the same redirect goes in both requests.
        p->replace(QStringLiteral("redirect_uri"), redirect);
        if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
          p->replace(QStringLiteral("code_challenge"), QString::fromLatin1(pkce_.challenge));
          p->replace(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
          if (!loginHint_.isEmpty()) p->replace(QStringLiteral("login_hint"), loginHint_);
          // Google hands out a refresh token only when asked for one.
          if (google) p->replace(QStringLiteral("access_type"), QStringLiteral("offline"));
        } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
          p->replace(QStringLiteral("code_verifier"), QString::fromLatin1(pkce_.verifier));
          // Qt 6.4's flow hands the code on escaped once more than the form needs ("4/..."
          // arrives as "4%2F..."): it is sent as it came.
          const QString code = p->value(QStringLiteral("code")).toString();
          p->replace(QStringLiteral("code"), QUrl::fromPercentEncoding(code.toUtf8()));
        }
      });
  connect(flow_, &QAbstractOAuth::authorizeWithBrowser, this, [this](const QUrl& url) {
    if (!browser_(url)) emit OpenByHand(url);
  });
  connect(flow_, &QAbstractOAuth::granted, this, [this] {
    if (done_) return;
    Tokens tokens;
    tokens.access = flow_->token();
    tokens.refresh = flow_->refreshToken();
    tokens.expiry = flow_->expirationAt();
    Finish();
    emit SignedIn(tokens);
  });
  connect(flow_, &QAbstractOAuth2::error, this,
          [this](const QString& error, const QString& description, const QUrl&) {
            Fail(description.isEmpty() ? error : error + QStringLiteral(": ") + description);
          });
  connect(flow_, &QAbstractOAuth::requestFailed, this, [this](QAbstractOAuth::Error) {
    Fail(QStringLiteral("the provider did not hand out the tokens"));
  });
  // Qt 6.4's flow says nothing when the token endpoint refuses the code: its answer is read
  // here, so that the sign-in ends with the provider's reason instead of waiting for ever.
  connect(&network_, &QNetworkAccessManager::finished, this, [this](QNetworkReply* reply) {
    if (done_ || reply->url() != client_.tokenUrl) return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 200) return;
    QString reason;
    TokensFromReply(reply->peek(64 * 1024), {}, QDateTime::currentDateTimeUtc(), reason);
    if (reason.isEmpty())
      reason = status != 0 ? QStringLiteral("HTTP %1").arg(status) : reply->errorString();
    Fail(QStringLiteral("the provider refused to hand out the tokens: ") + reason);
  });
  flow_->grant();
}

void OAuthSignIn::Cancel() {
  if (done_) return;
  Finish();
}

void OAuthSignIn::Fail(const QString& reason) {
  if (done_) return;
  Finish();
  emit Failed(reason);
}

void OAuthSignIn::Finish() {
  done_ = true;
  if (replyHandler_ != nullptr) replyHandler_->close();
}

}  // namespace vantrel::accounts
