// Small mail files for the window tests, written with CR LF line ends.
#pragma once

#include <utility>
#include <vector>

#include <QByteArray>

namespace vantrel::testing {

struct Attachment {
  QByteArray name;
  QByteArray contentType;
  QByteArray bytes;  // base64-encoded into the mail
};

// One multipart/mixed message: a text part, then each attachment as a named base64 part.
inline QByteArray MailWithAttachments(const std::vector<Attachment>& attachments,
                                      const QByteArray& subject = "Pictures") {
  QByteArray mail =
      "From - Mon Jan 01 10:00:00 2024\r\n"
      "From: Ann <ann@example.org>\r\n"
      "To: Bob <bob@example.org>\r\n"
      "Subject: " +
      subject +
      "\r\n"
      "Date: Mon, 01 Jan 2024 10:00:00 +0000\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"sep\"\r\n"
      "\r\n"
      "--sep\r\n"
      "Content-Type: text/plain\r\n"
      "\r\n"
      "See attached.\r\n"
      "\r\n";
  for (const Attachment& a : attachments) {
    mail +=
        "--sep\r\n"
        "Content-Type: " +
        a.contentType + "; name=\"" + a.name +
        "\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename=\"" +
        a.name +
        "\"\r\n"
        "\r\n";
    const QByteArray encoded = a.bytes.toBase64();
    for (qsizetype at = 0; at < encoded.size(); at += 76) mail += encoded.mid(at, 76) + "\r\n";
    mail += "\r\n";
  }
  mail += "--sep--\r\n\r\n";
  return mail;
}

}  // namespace vantrel::testing
