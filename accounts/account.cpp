/*
 * Turns an account's text into what the network code needs: the domain of an address, the OAuth 2
 * provider of a known IMAP host, and a folder's IMAP address. No state is kept, and the first two
 * answer with an empty string for input they do not recognise.
 */
#include "account.h"

#include <QUrl>

namespace vantrel::accounts {

QString DomainOf(const QString& address) {
  const qsizetype at = address.lastIndexOf(u'@');
  // "@example.org" puts the "@" at 0 and "me@" puts it last; neither leaves both a user and a
  // domain.
  if (at <= 0 || at == address.size() - 1) return {};
  const QString domain = address.mid(at + 1).trimmed().toLower();
  if (domain.contains(u' ') || domain.startsWith(u'.') || domain.endsWith(u'.')) return {};
  return domain;
}

QString OAuthProviderForHost(const QString& host) {
  const QString h = host.toLower();
  if (h == u"imap.gmail.com" || h == u"imap.googlemail.com") return QStringLiteral("google");
  if (h == u"outlook.office365.com" || h == u"imap-mail.outlook.com" || h == u"outlook.office.com")
    return QStringLiteral("microsoft");
  return {};
}

QString ImapAddressOf(const Account& account, const QString& folder) {
  const QString scheme = account.server.security == Security::ImplicitTls ? QStringLiteral("imaps")
                                                                          : QStringLiteral("imap");
  // Everything that is not unreserved is escaped, "@" and "/" of a login or folder too.
  const auto escaped = [](const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
  };
  QString host = account.server.host;
  // An IPv6 host has colons of its own, so brackets keep them apart from the port: "::1" with 993
  // becomes "[::1]:993".
  if (host.contains(u':')) host = u'[' + host + u']';
  return scheme + QStringLiteral("://") + escaped(account.Login()) + u'@' + host + u':' +
         QString::number(account.server.port) + u'/' +
         escaped(folder.isEmpty() ? QStringLiteral("INBOX") : folder);
}

}  // namespace vantrel::accounts
