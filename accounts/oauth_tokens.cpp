/*
 * Keeps sign-in tokens as compact JSON, reads a token endpoint's answers, and trades a refresh
 * token for a new access token over HTTP. RefreshTokens posts the form, waits for the reply and
 * passes a 200 answer to TokensFromReply; for a refusal it calls the same function just for the
 * error text.
 */
#include "oauth_tokens.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace vantrel::accounts {

namespace {

constexpr int kTimeoutMs = 30000;

}  // namespace

// An unknown expiry leaves its key out, and FromJson then parses an empty string back into an
// invalid date, so "not told" survives the round trip.
QByteArray Tokens::ToJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("access_token"), access);
  o.insert(QStringLiteral("refresh_token"), refresh);
  if (expiry.isValid())
    o.insert(QStringLiteral("expires_at"), expiry.toUTC().toString(Qt::ISODate));
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<Tokens> Tokens::FromJson(const QByteArray& json) {
  const QJsonDocument doc = QJsonDocument::fromJson(json);
  if (!doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  Tokens t;
  t.access = o.value(QStringLiteral("access_token")).toString();
  t.refresh = o.value(QStringLiteral("refresh_token")).toString();
  t.expiry = QDateTime::fromString(o.value(QStringLiteral("expires_at")).toString(), Qt::ISODate);
  // One of the two is enough: a refresh token alone can still be traded for an access token.
  if (t.access.isEmpty() && t.refresh.isEmpty()) return std::nullopt;
  return t;
}

// The comparison is strict: with 60 seconds asked, a token ending in 60 is stale and one ending in
// 61 is fresh. An unknown expiry counts as stale.
bool Tokens::AccessFresh(const QDateTime& now, int seconds) const {
  return !access.isEmpty() && expiry.isValid() && now.secsTo(expiry) > seconds;
}

std::optional<Tokens> TokensFromReply(const QByteArray& body, const QString& refreshBefore,
                                      const QDateTime& now, QString& error) {
  // A body that is not a JSON object becomes an empty object here and ends at the missing access
  // token below.
  const QJsonObject o = QJsonDocument::fromJson(body).object();
  if (o.contains(QStringLiteral("error"))) {
    const QString description = o.value(QStringLiteral("error_description")).toString();
    error = o.value(QStringLiteral("error")).toString();
    if (!description.isEmpty()) error += QStringLiteral(": ") + description;
    return std::nullopt;
  }
  Tokens t;
  t.access = o.value(QStringLiteral("access_token")).toString();
  if (t.access.isEmpty()) {
    error = QStringLiteral("the provider's answer holds no access token");
    return std::nullopt;
  }
  t.refresh = o.value(QStringLiteral("refresh_token")).toString();
  if (t.refresh.isEmpty()) t.refresh = refreshBefore;
  // Going through QVariant accepts a lifetime sent as text ("3600") as well as a number; a missing
  // one gives 0.
  const int seconds = o.value(QStringLiteral("expires_in")).toVariant().toInt();
  // Without a lifetime the token is taken as good for the login at hand only.
  t.expiry = now.addSecs(seconds > 0 ? seconds : 0);
  return t;
}

RefreshResult RefreshTokens(QNetworkAccessManager& network, const OAuthClient& client,
                            const QString& refresh) {
  RefreshResult result;
  if (refresh.isEmpty()) {
    result.error = QStringLiteral("no refresh token is kept");
    result.signInAgain = true;
    return result;
  }
  QUrlQuery form;
  form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
  form.addQueryItem(QStringLiteral("refresh_token"), refresh);
  form.addQueryItem(QStringLiteral("client_id"), client.clientId);
  if (!client.clientSecret.isEmpty())
    form.addQueryItem(QStringLiteral("client_secret"), client.clientSecret);
  form.addQueryItem(QStringLiteral("scope"), client.scope);
  QNetworkRequest request(client.tokenUrl);
  request.setHeader(QNetworkRequest::ContentTypeHeader,
                    QStringLiteral("application/x-www-form-urlencoded"));
  // This limits the time without any bytes moving, not the whole transfer. When it runs out the
  // reply still finishes, so the loop below ends.
  request.setTransferTimeout(kTimeoutMs);
  // The form carries the refresh token and perhaps the client secret, so it must not follow a
  // redirect to another address; a 302 ends as an error.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  // The form is sent fully escaped ("+" and "/" of a token too).
  QByteArray body = form.query(QUrl::FullyEncoded).toUtf8();
  // QUrlQuery leaves "+" as it is, and a form decoder would read it as a space: "a+b" has to go
  // out as "a%2Bb".
  body.replace('+', "%2B");
  QNetworkReply* reply = network.post(request, body);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  // Deletion waits for an event loop, and none runs before the return, so the reads below are
  // still valid.
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QByteArray answer = reply->readAll();
  QString error;
  if (status == 200) {
    result.tokens = TokensFromReply(answer, refresh, QDateTime::currentDateTimeUtc(), error);
    if (!result.tokens) result.error = error;
    return result;
  }
  if (status == 400 || status == 401) {
    // invalid_grant and its kind: the grant is gone.
    TokensFromReply(answer, refresh, QDateTime::currentDateTimeUtc(), error);
    result.error = error.isEmpty() ? QStringLiteral("the provider refused the refresh") : error;
    result.signInAgain = true;
    return result;
  }
  // Status 0 means no HTTP answer came. signInAgain stays false here, so after a 503, say, the
  // refresh token can be tried again.
  result.error = status != 0 ? QStringLiteral("the provider answered HTTP %1").arg(status)
                             : reply->errorString();
  return result;
}

}  // namespace vantrel::accounts
