// The server named by a domain's SRV records for IMAP (RFC 6186): _imaps._tcp for TLS from
// the first byte, _imap._tcp for STARTTLS. The resolver is a seam: the program asks the
// system's through QDnsLookup, the tests hand in records.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "account.h"

namespace vantrel::accounts {

struct SrvRecord {
  QString target;  // "." (or empty): the service is not offered (RFC 2782)
  quint16 port = 0;
  quint16 priority = 0;
  quint16 weight = 0;
};

class SrvResolver {
 public:
  virtual ~SrvResolver() = default;
  using Done = std::function<void(const QList<SrvRecord>&)>;
  // The SRV records of `name` ("_imaps._tcp.example.org"), none when there are none or the
  // lookup failed; `done` is called once, later, from the event loop.
  virtual void Lookup(const QString& name, Done done) = 0;
};

// The system's resolver through QDnsLookup.
class DnsSrvResolver final : public SrvResolver {
 public:
  void Lookup(const QString& name, Done done) override;
};

// The server the records name: _imaps before _imap (RFC 8314 prefers TLS from the start),
// within each the lowest priority and of those the highest weight; nothing when neither
// offers the service.
std::optional<Server> ServerFromSrv(const QList<SrvRecord>& imaps, const QList<SrvRecord>& imap);

// Both lookups for `domain`, then `done` with ServerFromSrv's answer.
void LookUpSrvServer(SrvResolver& resolver, const QString& domain,
                     std::function<void(std::optional<Server>)> done);

}  // namespace vantrel::accounts
