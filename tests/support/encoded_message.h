// A forwarded mail in base64 or quoted-printable: its body's lines are the encoding's, not
// the mail's, so they hold no parts of their own.
#pragma once

#include <string>

#include "walk_run.h"

namespace vantrel::testing {

// The mail inside: one named file, whose header lines an encoding leaves readable.
inline const std::string kInnerMessage =
    "Subject: inner\n"
    "Content-Type: application/pdf; name=\"a.pdf\"\n"
    "Content-Disposition: attachment; filename=\"a.pdf\"\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "JVBERi0xLjQK\n";

enum class MessageEncoding { Base64, QuotedPrintable };

// The header lines and body of a message/rfc822 part holding kInnerMessage in `encoding`.
inline std::string EncodedMessagePart(MessageEncoding encoding) {
  std::string body;
  if (encoding == MessageEncoding::Base64) {
    body = Lines(Base64(kInnerMessage), {76});
  } else {
    for (char c : kInnerMessage) body += c == '=' ? std::string("=3D") : std::string(1, c);
  }
  return std::string("Content-Type: message/rfc822\nContent-Transfer-Encoding: ") +
         (encoding == MessageEncoding::Base64 ? "base64" : "quoted-printable") + "\n\n" + body;
}

}  // namespace vantrel::testing
