// The servers of the large mail providers, by the domain of the address: no lookup needed.
#pragma once

#include <QString>
#include <optional>

#include "account.h"

namespace vantrel::accounts {

// The provider's IMAP server for a domain it serves ("gmail.com", "outlook.de"); nothing for
// a domain not in the table.
std::optional<Server> ProviderServer(const QString& domain);

}  // namespace vantrel::accounts
