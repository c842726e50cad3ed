/*
 * Answers from a constant table which IMAP server a mail domain uses, without asking the network.
 * ProviderServer normalizes the domain, goes through the rows in order and takes the first one
 * with an entry that Serves accepts. It then fills in a Server with port 993 and TLS from the
 * first byte.
 */
#include "provider_table.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vantrel::accounts {

namespace {

// A row refers to string literals only, so the table can be constexpr. Domain slots a row does not
// fill are empty views, which Serves must skip; a row with more than 12 domains does not compile
// until the array grows.
struct Provider {
  std::string_view host;
  SignIn signIn;
  // The domains that end in one of these ("yahoo." takes yahoo.com, yahoo.co.uk, ...) or
  // equal one without the dot.
  std::array<std::string_view, 12> domains;
};

// Each provider's published IMAP server (TLS on port 993). Those that still take a password
// mostly want an app password made in their web settings, not the account's own.
constexpr Provider kProviders[] = {
    {"imap.gmail.com", SignIn::OAuth2, {"gmail.com", "googlemail.com"}},
    {"outlook.office365.com",
     SignIn::OAuth2,
     {"outlook.", "hotmail.", "live.", "msn.com", "passport.com", "windowslive.com"}},
    {"imap.mail.yahoo.com",
     SignIn::Password,
     {"yahoo.", "ymail.com", "rocketmail.com", "yahoodns.net"}},
    {"imap.aol.com", SignIn::Password, {"aol.com", "aim.com"}},
    {"imap.mail.me.com", SignIn::Password, {"icloud.com", "me.com", "mac.com"}},
    {"imap.fastmail.com",
     SignIn::Password,
     {"fastmail.com", "fastmail.fm", "fastmail.net", "fastmail.org", "messagingengine.com"}},
    {"imap.gmx.net", SignIn::Password, {"gmx.de", "gmx.net", "gmx.at", "gmx.ch", "gmx.li"}},
    {"imap.gmx.com", SignIn::Password, {"gmx.com", "gmx.us", "gmx.co.uk", "gmx.fr", "gmx.es"}},
    {"imap.web.de", SignIn::Password, {"web.de"}},
    {"imap.mail.com", SignIn::Password, {"mail.com", "email.com", "usa.com"}},
    {"secureimap.t-online.de", SignIn::Password, {"t-online.de", "magenta.de"}},
    {"imap.1und1.de", SignIn::Password, {"online.de", "onlinehome.de"}},
    {"imap.ionos.de", SignIn::Password, {"ionos.de"}},
    {"posteo.de", SignIn::Password, {"posteo.de", "posteo.net", "posteo.eu"}},
    {"imap.mailbox.org", SignIn::Password, {"mailbox.org"}},
    {"imap.zoho.com", SignIn::Password, {"zoho.com", "zohomail.com"}},
    {"imap.yandex.com", SignIn::Password, {"yandex.com", "yandex.ru", "ya.ru"}},
    {"imap.mail.ru", SignIn::Password, {"mail.ru", "inbox.ru", "list.ru", "bk.ru"}},
    {"imap.libero.it", SignIn::Password, {"libero.it"}},
    {"imap.orange.fr", SignIn::Password, {"orange.fr", "wanadoo.fr"}},
    {"imap.free.fr", SignIn::Password, {"free.fr"}},
    {"imap.seznam.cz", SignIn::Password, {"seznam.cz"}},
    {"imap.comcast.net", SignIn::Password, {"comcast.net"}},
};

// An entry without a final dot must equal the whole domain, so subdomains do not match it. The
// comparison is by bytes: the caller passes the domain already in lower case.
bool Serves(std::string_view listed, std::string_view domain) {
  // Unfilled slots end here; back() on an empty view would be undefined.
  if (listed.empty()) return false;
  if (listed.back() != '.') return domain == listed;
  // "outlook." is outlook.com, outlook.de, outlook.co.uk: one or two labels after it.
  if (!domain.starts_with(listed)) return false;
  // For "yahoo.", "yahoo.co.uk" leaves "co.uk" with one dot and matches. "yahoo.a.b.c" leaves two
  // dots, "yahoo." leaves nothing and "yahoo..uk" leaves a leading dot; these are refused.
  const std::string_view rest = domain.substr(listed.size());
  const auto dots = std::count(rest.begin(), rest.end(), '.');
  return !rest.empty() && dots <= 1 && rest.front() != '.' && rest.back() != '.';
}

}  // namespace

std::optional<Server> ProviderServer(const QString& domain) {
  // The view below points into this array, so it has to stay a named variable for the length of
  // the loop. " GMail.com " becomes "gmail.com" here.
  const QByteArray lower = domain.trimmed().toLower().toUtf8();
  const std::string_view name(lower.constData(), static_cast<std::size_t>(lower.size()));
  for (const Provider& provider : kProviders) {
    for (std::string_view listed : provider.domains) {
      if (!Serves(listed, name)) continue;
      Server server;
      // The length goes along because a string_view does not promise a terminating zero.
      server.host =
          QString::fromLatin1(provider.host.data(), static_cast<qsizetype>(provider.host.size()));
      server.port = 993;
      server.security = Security::ImplicitTls;
      server.signIn = provider.signIn;
      if (provider.signIn == SignIn::OAuth2)
        server.oauthProvider = OAuthProviderForHost(server.host);
      return server;
    }
  }
  return std::nullopt;
}

}  // namespace vantrel::accounts
