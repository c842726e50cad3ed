/*
 * Finds the IMAP server of a mail address from the XML files that providers publish.
 * AutoconfigUrls gives the places, AutoconfigLookup asks them one at a time, and
 * ServerFromAutoconfig makes a Server of an answer by way of ReadIncoming and ServerOf. A failed
 * request and a file without a usable server are treated alike: the next place is asked. Finished
 * ends the lookup, with the first server found or with nothing once the list is used up.
 */
#include "autoconfig.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QXmlStreamReader>

namespace vantrel::accounts {

namespace {

// A file is a few kilobytes; anything much larger is not one.
constexpr qint64 kMostBytes = 256 * 1024;
// Counts the time in which no bytes move, not the whole transfer: three silent hosts hold up a
// lookup for about 45 seconds.
constexpr int kTimeoutMs = 15000;

// One incomingServer element as plain text, before ServerOf checks it. A file may list several
// ways to authenticate.
struct Incoming {
  QString hostname, port, socketType, username;
  QStringList authentication;
};

QString Filled(QString text, const QString& address) {
  const qsizetype at = address.lastIndexOf(u'@');
  text.replace(QStringLiteral("%EMAILADDRESS%"), address);
  text.replace(QStringLiteral("%EMAILLOCALPART%"), address.left(at));
  text.replace(QStringLiteral("%EMAILDOMAIN%"), address.mid(at + 1));
  return text;
}

// Expects the reader on the start of the incomingServer element and leaves it on its end. Each
// child must be read or skipped whole, or the loop would step into it and stop at the wrong end
// tag. Of a repeated hostname or port the last one counts.
Incoming ReadIncoming(QXmlStreamReader& xml) {
  Incoming in;
  while (xml.readNextStartElement()) {
    const auto name = xml.name();
    if (name == u"hostname") {
      in.hostname = xml.readElementText().trimmed();
    } else if (name == u"port") {
      in.port = xml.readElementText().trimmed();
    } else if (name == u"socketType") {
      in.socketType = xml.readElementText().trimmed();
    } else if (name == u"username") {
      in.username = xml.readElementText().trimmed();
    } else if (name == u"authentication") {
      in.authentication << xml.readElementText().trimmed();
    } else {
      xml.skipCurrentElement();
    }
  }
  return in;
}

std::optional<Server> ServerOf(const Incoming& in, const QString& address) {
  Server server;
  if (in.socketType.compare(u"SSL", Qt::CaseInsensitive) == 0) {
    server.security = Security::ImplicitTls;
  } else if (in.socketType.compare(u"STARTTLS", Qt::CaseInsensitive) == 0) {
    server.security = Security::StartTls;
  } else {
    return std::nullopt;  // a login in plain text is never made
  }
  bool ok = false;
  const uint port = in.port.toUInt(&ok);
  // Empty or non-numeric text leaves ok false. The range is checked before the cast, which would
  // turn 65536 into 0.
  if (in.hostname.isEmpty() || !ok || port == 0 || port > 65535) return std::nullopt;
  // Filled first, as the host may hold a placeholder and the provider is looked up by the finished
  // name.
  server.host = Filled(in.hostname, address);
  server.port = static_cast<quint16>(port);
  // The file may name OAuth2, but only the sign-in of a provider whose client the settings
  // know can be made.
  if (in.authentication.contains(u"OAuth2"))
    server.oauthProvider = OAuthProviderForHost(server.host);
  server.signIn = server.oauthProvider.isEmpty() ? SignIn::Password : SignIn::OAuth2;
  const QString login = Filled(in.username, address);
  // An empty login stands for the address (Account::Login), so one that equals the address is not
  // stored. A file without a username ends up the same.
  server.login = login == address ? QString() : login;
  return server;
}

}  // namespace

std::optional<Server> ServerFromAutoconfig(const QByteArray& data, const QString& address) {
  QXmlStreamReader xml(data);
  if (!xml.readNextStartElement() || xml.name() != u"clientConfig") return std::nullopt;
  std::optional<Server> found;
  while (xml.readNextStartElement()) {
    if (xml.name() != u"emailProvider") {
      xml.skipCurrentElement();
      continue;
    }
    while (xml.readNextStartElement()) {
      const bool imap = xml.name() == u"incomingServer" &&
                        xml.attributes().value(QStringLiteral("type")) == u"imap";
      if (!imap) {
        xml.skipCurrentElement();
        continue;
      }
      const Incoming in = ReadIncoming(xml);
      // Reading goes on after the first usable server, so that the error check below speaks for
      // the whole clientConfig element.
      if (!found) found = ServerOf(in, address);
    }
  }
  // A document cut off or broken names nothing for certain.
  if (xml.hasError()) return std::nullopt;
  return found;
}

QList<QUrl> AutoconfigUrls(const QString& address) {
  const QString domain = DomainOf(address);
  // No domain means no places, and the lookup then reports nothing.
  if (domain.isEmpty()) return {};
  QUrlQuery query;
  // Escaped whole: a "+" of the address would otherwise reach the server as a space.
  query.addQueryItem(QStringLiteral("emailaddress"),
                     QString::fromLatin1(QUrl::toPercentEncoding(address)));
  QUrl own(QStringLiteral("https://autoconfig.%1/mail/config-v1.1.xml").arg(domain));
  own.setQuery(query);
  QUrl wellKnown(
      QStringLiteral("https://%1/.well-known/autoconfig/mail/config-v1.1.xml").arg(domain));
  wellKnown.setQuery(query);
  // The shared database gets the domain only, never the address.
  const QUrl shared(QStringLiteral("https://autoconfig.thunderbird.net/v1.1/%1").arg(domain));
  return {own, wellKnown, shared};
}

AutoconfigLookup::AutoconfigLookup(QNetworkAccessManager& network, QString address,
                                   QList<QUrl> urls, QObject* parent)
    : QObject(parent), network_(network), address_(std::move(address)), urls_(std::move(urls)) {}

void AutoconfigLookup::Start() {
  TryNext();
}

void AutoconfigLookup::TryNext() {
  // With an empty list Finished is emitted before Start returns, so receivers must be connected by
  // then.
  if (urls_.isEmpty()) {
    emit Finished(std::nullopt);
    return;
  }
  // Taking the place off the list means it is asked once and the chain of calls comes to an end.
  QNetworkRequest request(urls_.takeFirst());
  // A redirect may not leave HTTPS for plain HTTP.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(kTimeoutMs);
  QNetworkReply* reply = network_.get(request);
  // The abort finishes the reply with an error, so the handler below moves on to the next place.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    if (received > kMostBytes) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    reply->deleteLater();
    std::optional<Server> server;
    if (reply->error() == QNetworkReply::NoError)
      server = ServerFromAutoconfig(reply->readAll(), address_);
    if (server) {
      emit Finished(server);
    } else {
      TryNext();
    }
  });
}

}  // namespace vantrel::accounts
