// The autoconfig file a provider publishes for mail programs (clientConfig, version 1.1):
// where it is looked for, and the IMAP server it names.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <optional>

#include "account.h"

namespace vantrel::accounts {

// The first IMAP server of the file that can be reached with TLS (SSL or STARTTLS; a
// server in plain text is passed over) for `address`, with the login's placeholders
// (%EMAILADDRESS%, %EMAILLOCALPART%, %EMAILDOMAIN%) filled in; nothing for a file that is
// no such document or names no such server.
std::optional<Server> ServerFromAutoconfig(const QByteArray& xml, const QString& address);

// Where a domain's file is looked for, in order: the provider's own host, its well-known
// path, then the shared database of the large providers. HTTPS only.
QList<QUrl> AutoconfigUrls(const QString& address);

// Asks the places one after another and reports the first server found (or nothing).
class AutoconfigLookup : public QObject {
  Q_OBJECT
 public:
  // `urls`: AutoconfigUrls(address) but in tests; none, and nothing is asked.
  AutoconfigLookup(QNetworkAccessManager& network, QString address, QList<QUrl> urls,
                   QObject* parent = nullptr);
  void Start();

 signals:
  void Finished(std::optional<vantrel::accounts::Server> server);

 private:
  void TryNext();

  QNetworkAccessManager& network_;
  QString address_;
  QList<QUrl> urls_;
};

}  // namespace vantrel::accounts
