// A message's MIME structure as the server describes it (BODYSTRUCTURE), in plain C++ so
// that deciding what it holds needs no server and no IMAP library.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::imap {

using MimeParameters = std::vector<std::pair<std::string, std::string>>;

struct MimeNode {
  std::string type;               // lower case: "multipart", "text", "message", "application", ...
  std::string subtype;            // lower case
  MimeParameters typeParameters;  // names lower case, values as the server gives them
  std::string disposition;        // lower case; "" when the part has none
  MimeParameters dispositionParameters;
  std::string encoding;  // lower case: "base64", "quoted-printable", "7bit", ...
  std::uint32_t octets =
      0;                    // the body's size as it stands, without the line end before a delimiter
  std::uint32_t lines = 0;  // text and message parts only
  std::string section;      // the IMAP part number, "1.2"; "" for the message itself
  // The section of its header block: "HEADER" for the message, "3.HEADER" for the message
  // of a message/rfc822 part 3, "1.2.MIME" for a part; and the block itself once fetched.
  std::string headerSection;
  std::string header;
  std::vector<MimeNode> children;  // a multipart's parts, or the message of message/rfc822
};

}  // namespace vantrel::imap
