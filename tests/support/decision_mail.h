// A message for the decision tests: a quoted-printable text file whose name holds a folder
// and a control character, then a small base64 file; CR LF line ends.
#pragma once

#include <string>
#include <string_view>

#include "walk_run.h"

namespace vantrel::testing {

inline std::string DecisionMail(std::string_view moreHeaders = "") {
  return Crlf("From - Mon Jan 12 10:00:00 2004\n" + std::string(moreHeaders) +
              "Content-Type: multipart/mixed; boundary=\"B\"\n"
              "\n"
              "--B\n"
              "Content-Type: text/plain; name=\"dir/q\x01.txt\"\n"
              "Content-Transfer-Encoding: quoted-printable\n"
              "\n"
              "caf=E9 =\n"
              "au lait\n"
              "--B\n"
              "Content-Type: application/octet-stream; name=\"h.bin\"\n"
              "Content-Transfer-Encoding: base64\n"
              "\n"
              "SGVsbG8=\n"
              "--B--\n");
}

}  // namespace vantrel::testing
