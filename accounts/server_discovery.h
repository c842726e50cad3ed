// The server of an address: the providers' table first, else the domain's SRV records, else
// the autoconfig file the provider publishes. What is found is shown to the user, who may
// change it: DNS and a web server of the domain are not proof of who serves its mail.
#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "account.h"
#include "srv_lookup.h"

namespace vantrel::accounts {

enum class FoundBy { Nothing, ProviderTable, SrvRecords, Autoconfig };

class ServerDiscovery : public QObject {
  Q_OBJECT
 public:
  // `autoconfigUrls` gives where the file of an address is looked for (AutoconfigUrls).
  using UrlsFor = std::function<QList<QUrl>(const QString& address)>;
  ServerDiscovery(SrvResolver& resolver, QNetworkAccessManager& network, UrlsFor autoconfigUrls,
                  QObject* parent = nullptr);

  // Starts a lookup; one started before is forgotten (its answer never arrives).
  void Find(const QString& address);

 signals:
  void Found(const QString& address, std::optional<vantrel::accounts::Server> server,
             vantrel::accounts::FoundBy by);

 private:
  void AskAutoconfig(const QString& address, int round);

  SrvResolver& resolver_;
  QNetworkAccessManager& network_;
  UrlsFor autoconfigUrls_;
  int round_ = 0;  // the lookup whose answers count
};

}  // namespace vantrel::accounts
