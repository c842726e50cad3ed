/*
 * Asks DNS for a domain's two kinds of IMAP SRV records and chooses one server from them.
 * LookUpSrvServer starts both lookups and gathers the answers in a shared state; the second to
 * arrive, whichever it is, triggers ServerFromSrv, which picks a record and converts it.
 */
#include "srv_lookup.h"

#include <QDnsLookup>
#include <QDnsServiceRecord>
#include <algorithm>
#include <memory>

namespace vantrel::accounts {

namespace {

// With priority/weight pairs 10/5, 10/20 and 20/90, the order becomes 10/20, 10/5, 20/90 and the
// first is taken. Full equals keep the order they came in.
std::optional<SrvRecord> Best(QList<SrvRecord> records) {
  // A single record with the target "." says the domain offers no such service.
  records.removeIf(
      [](const SrvRecord& r) { return r.target.isEmpty() || r.target == u"." || r.port == 0; });
  if (records.isEmpty()) return std::nullopt;
  // The weight chooses at random among equals by RFC 2782; a mail program picks one server
  // to show and to keep, so the heaviest of the first priority is taken.
  std::stable_sort(records.begin(), records.end(), [](const SrvRecord& a, const SrvRecord& b) {
    return a.priority != b.priority ? a.priority < b.priority : a.weight > b.weight;
  });
  return records.front();
}

Server ServerOf(const SrvRecord& record, Security security) {
  Server server;
  server.host = record.target;
  // DNS names may end in the root's dot; "imap.example.org." is stored without it, before the host
  // is matched to an OAuth provider.
  if (server.host.endsWith(u'.')) server.host.chop(1);
  server.port = record.port;
  server.security = security;
  server.oauthProvider = OAuthProviderForHost(server.host);
  server.signIn = server.oauthProvider.isEmpty() ? SignIn::Password : SignIn::OAuth2;
  return server;
}

}  // namespace

void DnsSrvResolver::Lookup(const QString& name, Done done) {
  auto* lookup = new QDnsLookup(QDnsLookup::SRV, name);
  // A failed lookup passes on an empty list, so done runs either way and the count in
  // LookUpSrvServer can reach zero.
  QObject::connect(lookup, &QDnsLookup::finished, lookup, [lookup, done = std::move(done)] {
    QList<SrvRecord> records;
    if (lookup->error() == QDnsLookup::NoError) {
      for (const QDnsServiceRecord& r : lookup->serviceRecords())
        records.append({r.target(), r.port(), r.priority(), r.weight()});
    }
    lookup->deleteLater();
    done(records);
  });
  lookup->lookup();
}

std::optional<Server> ServerFromSrv(const QList<SrvRecord>& imaps, const QList<SrvRecord>& imap) {
  // Falls through also when _imaps has records but none is usable, such as a lone ".".
  if (const auto best = Best(imaps)) return ServerOf(*best, Security::ImplicitTls);
  if (const auto best = Best(imap)) return ServerOf(*best, Security::StartTls);
  return std::nullopt;
}

void LookUpSrvServer(SrvResolver& resolver, const QString& domain,
                     std::function<void(std::optional<Server>)> done) {
  struct Both {
    QList<SrvRecord> imaps, imap;
    int pending = 2;
    std::function<void(std::optional<Server>)> done;
  };
  // Both callbacks share ownership, which keeps the state alive after this function returns.
  auto both = std::make_shared<Both>();
  both->done = std::move(done);
  const auto arrived = [both] {
    // Counts 2, 1, 0, and so relies on each lookup answering exactly once.
    if (--both->pending == 0) both->done(ServerFromSrv(both->imaps, both->imap));
  };
  resolver.Lookup(QStringLiteral("_imaps._tcp.") + domain,
                  [both, arrived](const QList<SrvRecord>& r) {
                    both->imaps = r;
                    arrived();
                  });
  resolver.Lookup(QStringLiteral("_imap._tcp.") + domain,
                  [both, arrived](const QList<SrvRecord>& r) {
                    both->imap = r;
                    arrived();
                  });
}

}  // namespace vantrel::accounts
