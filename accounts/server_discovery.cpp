/*
 * Looks for an address's server in the provider table, then in SRV records, then in autoconfig,
 * and reports the outcome through Found. Each Find raises round_, and the SRV and autoconfig
 * callbacks drop an answer whose round is no longer current.
 */
#include "server_discovery.h"

#include <QPointer>
#include <QTimer>

#include "autoconfig.h"
#include "provider_table.h"

namespace vantrel::accounts {

ServerDiscovery::ServerDiscovery(SrvResolver& resolver, QNetworkAccessManager& network,
                                 UrlsFor autoconfigUrls, QObject* parent)
    : QObject(parent),
      resolver_(resolver),
      network_(network),
      autoconfigUrls_(std::move(autoconfigUrls)) {}

void ServerDiscovery::Find(const QString& address) {
  const int round = ++round_;
  const QString domain = DomainOf(address);
  if (domain.isEmpty()) {
    // Posted rather than emitted directly, so that Found arrives after Find has returned, as it
    // does for a network lookup.
    QTimer::singleShot(0, this,
                       [this, address] { emit Found(address, std::nullopt, FoundBy::Nothing); });
    return;
  }
  if (const std::optional<Server> known = ProviderServer(domain)) {
    QTimer::singleShot(
        0, this, [this, address, known] { emit Found(address, known, FoundBy::ProviderTable); });
    return;
  }
  // The resolver's callback may outlive this object; the pointer then turns null, and it must be
  // tested before round_ is read through it.
  QPointer<ServerDiscovery> self(this);
  LookUpSrvServer(resolver_, domain, [self, address, round](std::optional<Server> server) {
    if (!self || round != self->round_) return;
    if (server) {
      emit self->Found(address, server, FoundBy::SrvRecords);
    } else {
      self->AskAutoconfig(address, round);
    }
  });
}

void ServerDiscovery::AskAutoconfig(const QString& address, int round) {
  auto* lookup = new AutoconfigLookup(network_, address, autoconfigUrls_(address), this);
  connect(lookup, &AutoconfigLookup::Finished, this,
          [this, lookup, address, round](std::optional<Server> server) {
            // Deleted later because the lookup is still emitting its signal.
            lookup->deleteLater();
            if (round != round_) return;
            emit Found(address, server, server ? FoundBy::Autoconfig : FoundBy::Nothing);
          });
  lookup->Start();
}

}  // namespace vantrel::accounts
