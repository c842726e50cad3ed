// Mail around the winmail.dat fixtures (fixtures/README.md), and the text parts the engine
// writes in their place read back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base64_body_decoder.h"
#include "scratch_dir.h"
#include "walk_run.h"

namespace vantrel::testing {

inline std::string Fixture(const std::string& name) {
  return ReadFile(std::string(VANTREL_TNEF_FIXTURES) + "/" + name);
}

// Text the fixtures' source stored with LF line ends, for comparing with CR LF text.
inline std::string LfOnly(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

inline std::string Base64Of76(std::string_view bytes) {
  return Lines(Base64(bytes), {76});
}

// A message with a short text and the winmail.dat `tnef` as its second part.
inline std::string MailWithWinmailDat(const std::string& tnef) {
  return "From - Mon Jan 12 10:00:00 2004\n"
         "Subject: from Outlook\n"
         "MIME-Version: 1.0\n"
         "Content-Type: multipart/mixed; boundary=\"B\"\n"
         "\n"
         "--B\n"
         "Content-Type: text/plain\n"
         "\n"
         "stub\n"
         "--B\n"
         "Content-Type: application/ms-tnef; name=\"winmail.dat\"\n"
         "Content-Transfer-Encoding: base64\n"
         "\n" +
         Base64Of76(tnef) + "--B--\n";
}

// A message whose whole body is the winmail.dat.
inline std::string MessageThatIsWinmailDat(const std::string& tnef) {
  return "From - Mon Jan 12 10:00:00 2004\n"
         "Subject: from Exchange\n"
         "MIME-Version: 1.0\n"
         "Content-Type: application/ms-tnef; name=\"winmail.dat\"\n"
         "Content-Transfer-Encoding: base64\n"
         "X-After: the type\n"
         "\n" +
         Base64Of76(tnef) + "\n";
}

// The decoded body of the first part of `mail` whose header lines hold `headerText`, up to
// the next line that begins with "--"; "" when there is none.
inline std::string DecodedPart(std::string_view mail, std::string_view headerText) {
  const std::size_t header = mail.find(headerText);
  if (header == std::string_view::npos) return {};
  std::size_t body = mail.find("\n\n", header);
  if (body == std::string_view::npos) return {};
  body += 2;
  const std::size_t end = mail.find("\n--", body - 1);
  const std::string_view text = mail.substr(body, end - body + 1);
  Base64BodyDecoder decoder;
  std::vector<std::uint8_t> out(Base64BodyDecoder::MaxDecodedSize(text.size()) + 2);
  std::size_t n = decoder.DecodeLine(text.data(), text.size(), out.data());
  n += decoder.Finish(out.data() + n);
  return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace vantrel::testing
