// Finding the server of an address: the providers' table, SRV records through a resolver
// fed by the test, the autoconfig file (parsed, and fetched from a loopback HTTP server),
// and the accounts as the settings keep them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <map>

#include "account.h"
#include "account_store.h"
#include "autoconfig.h"
#include "core_application.h"
#include "imap_address.h"
#include "oauth_tokens.h"
#include "provider_table.h"
#include "srv_lookup.h"

namespace vantrel::accounts {
namespace {

// The table, parsing and token cases pass fixed input to a function and compare the returned
// optional field by field, an empty one meaning that nothing usable was found. The SRV lookup and
// the autoconfig fetch answer later, so their tests first make the application object with this
// helper and then turn a local event loop until the callback has filled a result. That result is
// an optional within an optional: the outer one tells that an answer came, the inner one whether
// it holds a server. FedResolver and LoopbackHttp also record what was asked of them, so the tests
// can check the order and extent of the search.
void EnsureApplication() {
  EnsureCoreApplication("accounts_lookup_test");
}

TEST(ProviderTable, FindsTheLargeProvidersByDomain) {
  struct Case {
    const char* domain;
    const char* host;  // "" for none
    SignIn signIn;
  };
  // GoogleMail.com shows that case does not matter. hotmail.co.uk and live.de show that a country
  // ending of two labels or one is accepted, while the three labels after the name in
  // outlook.a.b.c are refused. For gmx the ending chooses the host: gmx.de and gmx.com have
  // different ones.
  const Case cases[] = {
      {"gmail.com", "imap.gmail.com", SignIn::OAuth2},
      {"GoogleMail.com", "imap.gmail.com", SignIn::OAuth2},
      {"outlook.com", "outlook.office365.com", SignIn::OAuth2},
      {"hotmail.co.uk", "outlook.office365.com", SignIn::OAuth2},
      {"live.de", "outlook.office365.com", SignIn::OAuth2},
      {"yahoo.co.jp", "imap.mail.yahoo.com", SignIn::Password},
      {"icloud.com", "imap.mail.me.com", SignIn::Password},
      {"fastmail.fm", "imap.fastmail.com", SignIn::Password},
      {"gmx.de", "imap.gmx.net", SignIn::Password},
      {"gmx.com", "imap.gmx.com", SignIn::Password},
      {"web.de", "imap.web.de", SignIn::Password},
      // Not the provider's: a lookalike label, a subdomain, a longer name.
      {"outlookmail.com", "", SignIn::Password},
      {"mail.gmail.com.example.org", "", SignIn::Password},
      {"outlook.a.b.c", "", SignIn::Password},
      {"notweb.de", "", SignIn::Password},
      {"example.org", "", SignIn::Password},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.domain);
    const std::optional<Server> server = ProviderServer(QString::fromLatin1(c.domain));
    // An empty host marks a domain that must yield no server; the row's sign-in is then not
    // compared, and the loop moves on before anything is dereferenced.
    if (c.host[0] == '\0') {
      EXPECT_FALSE(server);
      continue;
    }
    ASSERT_TRUE(server);
    EXPECT_EQ(server->host, QString::fromLatin1(c.host));
    EXPECT_EQ(server->port, 993);
    EXPECT_EQ(server->security, Security::ImplicitTls);
    EXPECT_EQ(server->signIn, c.signIn);
    // Both sides are true for a password row and false for an OAuth2 row, so a provider name must
    // be set exactly when the sign-in is OAuth2.
    EXPECT_EQ(server->oauthProvider.isEmpty(), c.signIn == SignIn::Password);
  }
}

TEST(AccountAddress, DomainAndImapAddressRoundTrip) {
  EXPECT_EQ(DomainOf(QStringLiteral("Me@Example.ORG")), QStringLiteral("example.org"));
  // A quoted local part may itself hold an "@", so the domain starts after the last one; a split
  // at the first would give b"@example.org.
  EXPECT_EQ(DomainOf(QStringLiteral("\"a@b\"@example.org")), QStringLiteral("example.org"));
  EXPECT_TRUE(DomainOf(QStringLiteral("nobody")).isEmpty());
  EXPECT_TRUE(DomainOf(QStringLiteral("me@")).isEmpty());

  Account account;
  // The user with "+" and "@", and the folder with a slash, a space and a non-ASCII letter, must
  // come through the address text unchanged.
  account.address = QStringLiteral("me+list@example.org");
  account.server = {
      QStringLiteral("imap.example.org"), 143, Security::StartTls, SignIn::Password, {}, {}};
  const QString text = ImapAddressOf(account, QStringLiteral("Archiv/Ärger 2024"));
  std::string error;
  const auto parsed = imap::ParseImapAddress(text.toStdString(), error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_FALSE(parsed->implicitTls);
  // The server above was given no login of its own, so the whole mail address serves as the user.
  EXPECT_EQ(parsed->user, "me+list@example.org");
  EXPECT_EQ(parsed->host, "imap.example.org");
  EXPECT_EQ(parsed->port, "143");
  EXPECT_EQ(parsed->folder, "Archiv/Ärger 2024");
  EXPECT_FALSE(parsed->withSubfolders);
}

TEST(SrvRecords, TlsFirstThenPriorityThenWeight) {
  // The fields are target, port, priority and weight. The lower priority wins first, so b with 20
  // loses in spite of its weight of 100; a and c tie at 10, and c wins by weight, 50 against 5.
  // The STARTTLS record's priority of 0 gains it nothing, as the TLS list is looked at before it.
  const QList<SrvRecord> imaps = {{QStringLiteral("b.example.org."), 993, 20, 100},
                                  {QStringLiteral("a.example.org."), 993, 10, 5},
                                  {QStringLiteral("c.example.org."), 9993, 10, 50}};
  const QList<SrvRecord> imap = {{QStringLiteral("plain.example.org."), 143, 0, 0}};
  auto server = ServerFromSrv(imaps, imap);
  ASSERT_TRUE(server);
  // The dot that ends a full DNS name is dropped from the host.
  EXPECT_EQ(server->host, QStringLiteral("c.example.org"));
  EXPECT_EQ(server->port, 9993);
  EXPECT_EQ(server->security, Security::ImplicitTls);

  // "." says the service is not offered: STARTTLS on the other record, then nothing.
  server = ServerFromSrv({{QStringLiteral("."), 0, 0, 0}}, imap);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->host, QStringLiteral("plain.example.org"));
  EXPECT_EQ(server->security, Security::StartTls);
  EXPECT_FALSE(ServerFromSrv({{QStringLiteral("."), 0, 0, 0}}, {}));
  EXPECT_FALSE(ServerFromSrv({}, {}));
}

class FedResolver final : public SrvResolver {
 public:
  std::map<QString, QList<SrvRecord>> records;
  QStringList asked;
  void Lookup(const QString& name, Done done) override {
    // Names are noted in the order of the calls, including those without records.
    asked << name;
    // The count comes first because operator[] would add an empty entry to the map for an unknown
    // name.
    const QList<SrvRecord> answer = records.count(name) ? records[name] : QList<SrvRecord>{};
    // The answer comes from the event loop after Lookup has returned, as with a real query. The
    // lambda holds copies of the callback and the records, since the locals are gone by then.
    QTimer::singleShot(0, [done, answer] { done(answer); });
  }
};

TEST(SrvRecords, LooksUpBothServicesOfTheDomain) {
  EnsureApplication();
  FedResolver resolver;
  resolver.records[QStringLiteral("_imap._tcp.example.org")] = {
      {QStringLiteral("mail.example.org"), 143, 0, 1}};
  std::optional<std::optional<Server>> result;
  LookUpSrvServer(resolver, QStringLiteral("example.org"),
                  [&](std::optional<Server> s) { result = s; });
  QEventLoop loop;
  while (!result) loop.processEvents(QEventLoop::WaitForMoreEvents);
  // The TLS service is asked for first. Its empty answer does not end the lookup, and the server
  // found under the second name gets STARTTLS.
  EXPECT_EQ(resolver.asked, (QStringList{QStringLiteral("_imaps._tcp.example.org"),
                                         QStringLiteral("_imap._tcp.example.org")}));
  ASSERT_TRUE(*result);
  EXPECT_EQ((*result)->host, QStringLiteral("mail.example.org"));
  EXPECT_EQ((*result)->security, Security::StartTls);
}

// Wraps the given entries in a complete file whose first server is a POP3 one with SSL, so each
// parse that finds a server had to pass over an entry of the wrong type first.
QByteArray Autoconfig(const QByteArray& servers) {
  return "<?xml version=\"1.0\"?>\n<clientConfig version=\"1.1\"><emailProvider id=\"example.org\">"
         "<domain>example.org</domain><incomingServer type=\"pop3\"><hostname>pop.example.org"
         "</hostname><port>995</port><socketType>SSL</socketType></incomingServer>" +
         servers + "</emailProvider></clientConfig>";
}

TEST(AutoconfigFile, TakesTheFirstImapServerWithTls) {
  const QString address = QStringLiteral("jo@example.org");
  auto server = ServerFromAutoconfig(
      Autoconfig("<incomingServer type=\"imap\"><hostname>plain.example.org</hostname>"
                 "<port>143</port><socketType>plain</socketType></incomingServer>"
                 "<incomingServer type=\"imap\"><hostname>%EMAILDOMAIN%</hostname><port>143"
                 "</port><socketType>STARTTLS</socketType><username>%EMAILLOCALPART%</username>"
                 "<authentication>password-cleartext</authentication></incomingServer>"),
      address);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->host, QStringLiteral("example.org"));
  EXPECT_EQ(server->port, 143);
  EXPECT_EQ(server->security, Security::StartTls);
  EXPECT_EQ(server->login, QStringLiteral("jo"));
  EXPECT_EQ(server->signIn, SignIn::Password);

  server = ServerFromAutoconfig(
      Autoconfig("<incomingServer type=\"imap\"><hostname>imap.gmail.com</hostname><port>993"
                 "</port><socketType>SSL</socketType><username>%EMAILADDRESS%</username>"
                 "<authentication>OAuth2</authentication></incomingServer>"),
      address);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->security, Security::ImplicitTls);
  EXPECT_TRUE(server->login.isEmpty());  // the address itself
  EXPECT_EQ(server->signIn, SignIn::OAuth2);

  // Only plain text, a cut-off file, no such document, a bad port: nothing.
  EXPECT_FALSE(ServerFromAutoconfig(
      Autoconfig("<incomingServer type=\"imap\"><hostname>h</hostname><port>143</port>"
                 "<socketType>plain</socketType></incomingServer>"),
      address));
  // The cut at 300 bytes falls within the IMAP entry, after the complete POP3 one and before the
  // socket type, so what was read up to there must not be used.
  EXPECT_FALSE(
      ServerFromAutoconfig(Autoconfig("<incomingServer type=\"imap\"><hostname>h</hostname>"
                                      "<port>993</port><socketType>SSL</socketType>")
                               .left(300),
                           address));
  EXPECT_FALSE(ServerFromAutoconfig("<html><body>Not found</body></html>", address));
  // 99999 is above 65535, the highest port number, so the entry is dropped rather than its port
  // cut down to 16 bits.
  EXPECT_FALSE(ServerFromAutoconfig(
      Autoconfig("<incomingServer type=\"imap\"><hostname>h</hostname><port>99999</port>"
                 "<socketType>SSL</socketType></incomingServer>"),
      address));
}

TEST(AutoconfigFile, LooksInTheUsualPlacesOverHttps) {
  const QList<QUrl> urls = AutoconfigUrls(QStringLiteral("jo+x@Example.org"));
  ASSERT_EQ(urls.size(), 3);
  // "+" and "@" must go out as %2B and %40, since a bare "+" in a query is commonly read as a
  // space. The host is lower-cased, while the address in the query keeps its capital E.
  EXPECT_EQ(
      urls[0].toString(QUrl::FullyEncoded).toStdString(),
      "https://autoconfig.example.org/mail/config-v1.1.xml?emailaddress=jo%2Bx%40Example.org");
  EXPECT_EQ(urls[1].toString(QUrl::RemoveQuery).toStdString(),
            "https://example.org/.well-known/autoconfig/mail/config-v1.1.xml");
  EXPECT_FALSE(urls[2].toString().contains(u"jo"));  // the shared database gets the domain only
  for (const QUrl& url : urls) EXPECT_EQ(url.scheme(), QStringLiteral("https"));
}

// Answers GET requests on the loopback from a table of paths; anything else is a 404.
class LoopbackHttp : public QObject {
 public:
  std::map<QByteArray, QByteArray> files;
  QList<QByteArray> asked;
  LoopbackHttp() {
    // Port 0 lets the system pick a free port, which Url() reads back, so the fixture needs no
    // fixed port.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      QTcpSocket* socket = server_.nextPendingConnection();
      connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        const QByteArray request = socket->readAll();
        // The request line reads "GET /first HTTP/1.1", so the second piece is the path; value()
        // gives an empty one where operator[] would be out of range.
        const QByteArray path = request.split(' ').value(1);
        asked << path;
        // The query is cut off for the search in the table only; the list of asked paths keeps it.
        const auto it = files.find(path.split('?').value(0));
        const QByteArray body = it != files.end() ? it->second : QByteArray("no");
        socket->write(
            (it != files.end() ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
            QByteArray("Content-Type: text/xml\r\nConnection: close\r\nContent-Length: ") +
            QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // The socket closes once the written bytes have gone out, which fits the "Connection:
        // close" of the reply.
        socket->disconnectFromHost();
      });
    });
  }
  QString Url(const char* path) const {
    return QStringLiteral("http://127.0.0.1:%1%2")
        .arg(server_.serverPort())
        .arg(QLatin1String(path));
  }

 private:
  QTcpServer server_;
};

TEST(AutoconfigFile, FetchedFromTheFirstPlaceThatHasIt) {
  EnsureApplication();
  LoopbackHttp http;
  // Only the second place has a file: the first answers 404, which must send the lookup on to the
  // next URL.
  http.files["/second"] = Autoconfig(
      "<incomingServer type=\"imap\"><hostname>imap.example.org</hostname><port>993</port>"
      "<socketType>SSL</socketType></incomingServer>");
  QNetworkAccessManager network;
  // The places are handed in rather than derived from the address, which lets the test point them
  // at the loopback server.
  AutoconfigLookup lookup(
      network, QStringLiteral("jo@example.org"),
      {QUrl(http.Url("/first")), QUrl(http.Url("/second")), QUrl(http.Url("/third"))});
  std::optional<std::optional<Server>> result;
  QObject::connect(&lookup, &AutoconfigLookup::Finished,
                   [&](std::optional<Server> s) { result = s; });
  lookup.Start();
  QEventLoop loop;
  while (!result) loop.processEvents(QEventLoop::WaitForMoreEvents);
  ASSERT_TRUE(*result);
  EXPECT_EQ((*result)->host, QStringLiteral("imap.example.org"));
  // The third place is missing from the list because the search ends at the first usable file.
  EXPECT_EQ(http.asked, (QList<QByteArray>{"/first", "/second"}));
}

TEST(AccountStoreFile, KeepsAccountsAndClientsButNoSecret) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("accounts.ini"));
  AccountStore store(path);
  Account a;
  a.name = QStringLiteral("Work/Mail");  // a "/" may not nest the settings
  a.address = QStringLiteral("jo@example.org");
  a.server = {QStringLiteral("imap.example.org"),
              143,
              Security::StartTls,
              SignIn::Password,
              {},
              QStringLiteral("jo")};
  a.folders = QStringList{QStringLiteral("INBOX"), QStringLiteral("Archiv/Ärger, 2024")};
  store.Save(a);
  // A copy with another name, no chosen folders and a server from the providers' table, to show
  // that two accounts do not mix in the file.
  Account b = a;
  b.folders.clear();
  b.name = QStringLiteral("Gmail");
  b.server = *ProviderServer(QStringLiteral("gmail.com"));
  store.Save(b);
  // The spaces round the ID are there to be trimmed; it is read back below as "my-id".
  store.SaveClientId(QStringLiteral("google"), QStringLiteral(" my-id "), QStringLiteral("s3"));

  // A second store on the same path has to get its accounts from the settings, not from what the
  // first object holds.
  const AccountStore reread(path);
  const QList<Account> accounts = reread.Accounts();
  ASSERT_EQ(accounts.size(), 2);
  // Gmail comes first although it was saved last, so the list does not follow the order of saving.
  EXPECT_EQ(accounts[0].name, QStringLiteral("Gmail"));
  EXPECT_EQ(accounts[0].server, b.server);
  EXPECT_EQ(accounts[1].name, a.name);
  EXPECT_EQ(accounts[1].server, a.server);
  EXPECT_EQ(accounts[1].Login(), QStringLiteral("jo"));
  // The comma and the slash in "Archiv/Ärger, 2024" must neither split the list nor nest a key.
  EXPECT_EQ(accounts[1].folders, a.folders);
  EXPECT_TRUE(accounts[0].folders.isEmpty());

  const auto google = reread.Client(QStringLiteral("google"));
  ASSERT_TRUE(google);
  EXPECT_EQ(google->clientId, QStringLiteral("my-id"));
  EXPECT_EQ(google->tokenUrl.host(), QStringLiteral("oauth2.googleapis.com"));
  EXPECT_EQ(google->redirectHost, QStringLiteral("127.0.0.1"));
  // No client ID was saved for Microsoft, yet its built-in settings are returned; nothing comes
  // back only for the unknown provider name below.
  EXPECT_EQ(reread.Client(QStringLiteral("microsoft"))->redirectHost, QStringLiteral("localhost"));
  EXPECT_FALSE(reread.Client(QStringLiteral("nobody")));

  // An endpoint in plain text off the loopback is not taken.
  {
    // These keys are written past the store, as a hand edit of the file would do. The block ends
    // the life of the QSettings object, which writes its changes out before the next read.
    QSettings s(path, QSettings::IniFormat);
    s.setValue(QStringLiteral("signin-microsoft/tokenUrl"),
               QStringLiteral("http://evil.example/t"));
    s.setValue(QStringLiteral("signin-microsoft/authorizationUrl"),
               QStringLiteral("https://login.microsoftonline.com/tenant/oauth2/v2.0/authorize"));
  }
  const auto microsoft = reread.Client(QStringLiteral("microsoft"));
  // The two endpoints are judged one by one: the token URL in plain http falls back to the
  // built-in one, while the https authorization URL with its own tenant is taken.
  EXPECT_EQ(microsoft->tokenUrl.host(), QStringLiteral("login.microsoftonline.com"));
  EXPECT_TRUE(microsoft->authorizationUrl.path().startsWith(u"/tenant/"));

  store.Remove(a.name);
  EXPECT_EQ(AccountStore(path).Accounts().size(), 1);
}

TEST(TokenReply, GrantRefreshAndError) {
  // A fixed time makes the expiry checks independent of the clock.
  const QDateTime now = QDateTime::fromString(QStringLiteral("2026-05-01T10:00:00Z"), Qt::ISODate);
  QString error;
  auto t = TokensFromReply(R"({"access_token":"a1","refresh_token":"r1","expires_in":3600})", {},
                           now, error);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->expiry, now.addSecs(3600));
  // The token lasts 3600 seconds and counts as fresh until a minute before that, at 3540: 3500 is
  // still inside, 3550 is not.
  EXPECT_TRUE(t->AccessFresh(now.addSecs(3500)));
  EXPECT_FALSE(t->AccessFresh(now.addSecs(3550)));  // within the minute's margin
  // A refresh answer without a new refresh token keeps the old one.
  t = TokensFromReply(R"({"access_token":"a2","expires_in":"60"})", QStringLiteral("r1"), now,
                      error);
  ASSERT_TRUE(t);
  // This reply also gives its lifetime as the text "60" instead of a number, and must be accepted
  // all the same.
  EXPECT_EQ(t->refresh, QStringLiteral("r1"));
  // The expiry must survive the way through JSON, the form in which tokens are kept.
  EXPECT_EQ(Tokens::FromJson(t->ToJson())->expiry, t->expiry);
  EXPECT_FALSE(
      TokensFromReply(R"({"error":"invalid_grant","error_description":"gone"})", {}, now, error));
  // The provider's error code and its description are joined, so the user sees both.
  EXPECT_EQ(error, QStringLiteral("invalid_grant: gone"));
}

}  // namespace
}  // namespace vantrel::accounts
