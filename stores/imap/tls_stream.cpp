/*
 * Supplies libetpan with a stream driver over a socket of its own, which can be switched from
 * plain text to TLS in place. OpenPlainStream connects and creates the stream; StartTls then fills
 * in the SSL object, and from there Read and Write go through OpenSSL, which reaches the same
 * socket through a custom BIO. StreamData carries this state between the callbacks, along with the
 * first fault seen, which FaultOf reports. Close ends the connection, while Free releases what is
 * left.
 */
#include "tls_stream.h"

#include <libetpan/libetpan.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vantrel::imap {

namespace {

// A server that says nothing for this long is taken as gone, so that a run never hangs.
constexpr int kSilenceSeconds = 120;

// Owned by the stream and deleted in Free. A null ssl means the stream is still plain text.
struct StreamData {
  int fd = -1;
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
  StreamFault fault = StreamFault::None;
};

// Valid only for streams made by OpenPlainStream, whose data pointer is a StreamData.
StreamData* DataOf(mailstream_low* s) {
  return static_cast<StreamData*>(s->data);
}

// Remembers why the stream ended, from errno as the failed call left it.
void NoteFault(StreamData* d, ssize_t result) {
  if (result > 0 || d->fault != StreamFault::None) return;
  // A socket timeout shows up as EAGAIN or EWOULDBLOCK. A result of 0 is an orderly close and
  // counts as Lost whatever errno holds.
  d->fault = result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? StreamFault::Silent
                                                                     : StreamFault::Lost;
}

ssize_t Read(mailstream_low* s, void* buffer, size_t count) {
  StreamData* d = DataOf(s);
  ssize_t got;
  if (d->ssl == nullptr) {
    do got = recv(d->fd, buffer, count, 0);
    while (got < 0 && errno == EINTR);
  } else {
    // OpenSSL can fail without a failing system call; a stale EAGAIN left in errno would then be
    // noted as Silent.
    errno = 0;
    const int n = SSL_read(d->ssl, buffer, static_cast<int>(count < 1 << 30 ? count : 1 << 30));
    // Only the peer's TLS close message counts as an end of data (0); a connection cut without it
    // gives -1.
    got = n > 0 ? n : SSL_get_error(d->ssl, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
  }
  NoteFault(d, got);
  return got;
}

ssize_t Write(mailstream_low* s, const void* buffer, size_t count) {
  StreamData* d = DataOf(s);
  ssize_t sent;
  if (d->ssl == nullptr) {
    do sent = send(d->fd, buffer, count, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
  } else {
    errno = 0;
    const int n = SSL_write(d->ssl, buffer, static_cast<int>(count < 1 << 30 ? count : 1 << 30));
    sent = n > 0 ? n : -1;
  }
  NoteFault(d, sent);
  return sent;
}

// SSL_shutdown sends its closing message through the socket, so it comes before close. Setting fd
// to -1 keeps Free from closing the descriptor a second time; the TLS objects stay until Free.
int Close(mailstream_low* s) {
  StreamData* d = DataOf(s);
  if (d->ssl != nullptr) SSL_shutdown(d->ssl);
  if (d->fd >= 0) close(d->fd);
  d->fd = -1;
  return 0;
}

int GetFd(mailstream_low* s) {
  return DataOf(s)->fd;
}

// SSL_free also releases the BIO, which has no destroy hook and so leaves the descriptor to be
// closed here.
void Free(mailstream_low* s) {
  StreamData* d = DataOf(s);
  if (d->ssl != nullptr) SSL_free(d->ssl);
  if (d->context != nullptr) SSL_CTX_free(d->context);
  if (d->fd >= 0) close(d->fd);
  delete d;
  free(s);
}

// Shutting down instead of closing wakes a call blocked on the socket, while the descriptor's
// number stays taken and cannot pass to another file under that call.
void Cancel(mailstream_low* s) {
  if (DataOf(s)->fd >= 0) shutdown(DataOf(s)->fd, SHUT_RDWR);
}

struct mailstream_cancel* GetCancel(mailstream_low*) {
  return nullptr;
}
carray* CertificateChain(mailstream_low*) {
  return nullptr;
}
// Stands in for the three idle hooks of the driver and refuses each.
int NoIdle(mailstream_low*) {
  return -1;
}

// The entries are matched by position, so their order must follow libetpan's struct.
mailstream_low_driver kDriver = {
    Read, Write, Close, GetFd, Free, Cancel, GetCancel, CertificateChain, NoIdle, NoIdle, NoIdle};

// Set on the socket itself, so the limit holds for plain and TLS traffic alike; on Linux the send
// limit also bounds connect, which is why OpenPlainStream sets it first.
void SetSilenceLimit(int fd, int seconds = kSilenceSeconds) {
  timeval limit{};
  limit.tv_sec = seconds;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool IsIpAddress(const std::string& host) {
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// The socket under TLS, as OpenSSL's own socket BIO but that a write to a closed connection
// fails with EPIPE instead of raising SIGPIPE, whatever the program does with the signal.
int BioWrite(BIO* bio, const char* data, int size) {
  ssize_t sent;
  do
    sent = send(static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio))), data,
                static_cast<size_t>(size), MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  return static_cast<int>(sent);
}

int BioRead(BIO* bio, char* data, int size) {
  ssize_t got;
  do
    got = recv(static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio))), data,
               static_cast<size_t>(size), 0);
  while (got < 0 && errno == EINTR);
  return static_cast<int>(got);
}

// OpenSSL flushes during the handshake and takes 0 as a failure. Nothing is buffered here, so a
// flush has nothing to do and succeeds.
long BioControl(BIO*, int command, long, void*) {
  return command == BIO_CTRL_FLUSH ? 1 : 0;
}

// A BIO not marked as initialised is refused by BIO_read and BIO_write.
int BioCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

BIO* SocketBio(int fd) {
  // Built once, on first use, and kept for the life of the process, since BIOs made from it point
  // to it.
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "vantrel socket");
    if (m == nullptr) return m;
    BIO_meth_set_write(m, BioWrite);
    BIO_meth_set_read(m, BioRead);
    BIO_meth_set_ctrl(m, BioControl);
    BIO_meth_set_create(m, BioCreate);
    return m;
  }();
  BIO* bio = method != nullptr ? BIO_new(method) : nullptr;
  // The descriptor itself is stored in the data pointer, so there is nothing to allocate or free.
  if (bio != nullptr) BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
  return bio;
}

// Empties this thread's error queue as it reads, joining the entries with "; ". An empty queue
// gives an empty text.
std::string OpenSslErrors() {
  std::string text;
  for (unsigned long e; (e = ERR_get_error()) != 0;) {
    char buffer[256];
    ERR_error_string_n(e, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text;
}

}  // namespace

StreamFault FaultOf(mailstream_low* stream) {
  return stream != nullptr ? DataOf(stream)->fault : StreamFault::Lost;
}

void SetAnswerLimit(mailstream_low* stream, int seconds) {
  SetSilenceLimit(DataOf(stream)->fd, seconds > 0 ? seconds : kSilenceSeconds);
}

mailstream_low* OpenPlainStream(const std::string& host, const std::string& port,
                                std::string& error) {
  addrinfo hints{};
  // No address family is set, so both IPv4 and IPv6 addresses may be found.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    error = "cannot find the server " + host + ": " + gai_strerror(rc);
    return nullptr;
  }
  int fd = -1;
  int lastErrno = 0;
  // Tries the addresses in the resolver's order and stops at the first that connects.
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    SetSilenceLimit(fd);
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      // Saved before close, which may change errno.
      lastErrno = errno;
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) {
    error = "cannot connect to " + host + " port " + port + ": " + std::strerror(lastErrno);
    return nullptr;
  }
  auto* data = new StreamData;
  data->fd = fd;
  mailstream_low* stream = mailstream_low_new(data, &kDriver);
  // The stream takes over the data only once it exists; until then both the socket and the data
  // are released here.
  if (stream == nullptr) {
    close(fd);
    delete data;
    error = "out of memory";
  }
  return stream;
}

// Expects a stream that is still plain, since it overwrites context and ssl. On failure what was
// created stays in StreamData for Free, so the caller still has to free the stream.
bool StartTls(mailstream_low* stream, const TlsSettings& settings, std::string& error) {
  StreamData* d = DataOf(stream);
  // Errors left from earlier calls would otherwise turn up in the messages below and in the test
  // for a plain text answer.
  ERR_clear_error();
  d->context = SSL_CTX_new(TLS_client_method());
  if (d->context == nullptr) {
    error = "TLS cannot be set up: " + OpenSslErrors();
    return false;
  }
  SSL_CTX_set_min_proto_version(d->context, TLS1_2_VERSION);
  // With SSL_VERIFY_PEER and no callback, a failed check of the chain or name makes SSL_connect
  // itself fail, so the name has to be set before the handshake.
  SSL_CTX_set_verify(d->context, SSL_VERIFY_PEER, nullptr);
  const bool trusted =
      settings.caFile.empty()
          ? SSL_CTX_set_default_verify_paths(d->context) == 1
          : SSL_CTX_load_verify_locations(d->context, settings.caFile.c_str(), nullptr) == 1;
  if (!trusted) {
    error = settings.caFile.empty()
                ? "the system's certificate store cannot be read"
                : "the certificate file " + settings.caFile + " cannot be read: " + OpenSslErrors();
    return false;
  }
  d->ssl = SSL_new(d->context);
  BIO* socket = d->ssl != nullptr ? SocketBio(d->fd) : nullptr;
  if (socket == nullptr) {
    error = "TLS cannot be set up: " + OpenSslErrors();
    return false;
  }
  // The one BIO serves both directions, and the SSL object owns it from here on.
  SSL_set_bio(d->ssl, socket, socket);
  X509_VERIFY_PARAM* check = SSL_get0_param(d->ssl);
  // The name is taken from subjectAltName alone (RFC 6125, 6.4.4): a certificate without one
  // is not matched by its subject's common name.
  X509_VERIFY_PARAM_set_hostflags(
      check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  const bool ip = IsIpAddress(settings.host);
  // An IP address is compared with the certificate's address entries and a name with its DNS
  // entries. The name is also sent as SNI, which does not allow addresses.
  const bool named = ip ? X509_VERIFY_PARAM_set1_ip_asc(check, settings.host.c_str()) == 1
                        : X509_VERIFY_PARAM_set1_host(check, settings.host.c_str(), 0) == 1;
  if (!named || (!ip && SSL_set_tlsext_host_name(d->ssl, settings.host.c_str()) != 1)) {
    error = "TLS cannot be set up for the name " + settings.host;
    return false;
  }
  if (SSL_connect(d->ssl) != 1) {
    // A server that answers in plain text: its greeting is no TLS record.
    const bool plainAnswer = ERR_GET_REASON(ERR_peek_error()) == SSL_R_WRONG_VERSION_NUMBER;
    // The verdict separates a rejected certificate from other handshake failures. The test above
    // only peeks at the error, which leaves it queued for OpenSslErrors.
    const long verdict = SSL_get_verify_result(d->ssl);
    error = verdict != X509_V_OK
                ? "the server's certificate does not verify for " + settings.host + ": " +
                      X509_verify_cert_error_string(verdict) +
                      " (a server with an authority of its own: --ca-file FILE)"
                : "the TLS handshake with " + settings.host + " failed: " + OpenSslErrors() +
                      (plainAnswer ? " (the server answered in plain text: for a port that "
                                     "switches to TLS with STARTTLS, use imap://)"
                                   : "");
    return false;
  }
  return true;
}

}  // namespace vantrel::imap
