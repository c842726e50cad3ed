// The byte stream under the IMAP library: a TCP connection of our own that is switched to
// TLS (OpenSSL) before anything secret is sent. The library's own TLS layer is not used, so
// that the peer's certificate is always checked against the trusted authorities and the
// host name, with no way to go on past a failed check.
#pragma once

#include <string>

struct _mailstream_low;

namespace vantrel::imap {

struct TlsSettings {
  std::string host;    // checked against the certificate; sent as SNI unless an IP address
  std::string caFile;  // "" : the system's store of authorities
};

// Why a stream stopped carrying data: the connection was closed or broken, or the server
// said nothing for the answer limit.
enum class StreamFault { None, Lost, Silent };
StreamFault FaultOf(_mailstream_low* stream);

// How long a read or write waits for the server; 0 puts back the usual two minutes.
void SetAnswerLimit(_mailstream_low* stream, int seconds);

// A connected TCP stream to host:port, or nullptr with the reason in `error`.
_mailstream_low* OpenPlainStream(const std::string& host, const std::string& port,
                                 std::string& error);

// Makes the stream TLS: the handshake, then the certificate checks. False with the reason.
bool StartTls(_mailstream_low* stream, const TlsSettings& settings, std::string& error);

}  // namespace vantrel::imap
