// Small mail files for the batch tool's tests.
#pragma once

#include <string>

#include "batch_harness.h"

namespace vantrel::testing {

// 1710 bytes that are no text, for a base64 attachment of 23 lines (sizes 3 and 2).
inline std::string ReportPdfBytes() {
  std::string bytes = "%PDF-1.4\n";
  for (int i = 0; bytes.size() < 1710; ++i) bytes += static_cast<char>(i * 37 % 256);
  return bytes;
}

// Three messages: encoded words in sender, subject and name (and a raw windows-1252 euro
// sign in the subject), a base64 and a text
// attachment; an expunged message with an attachment; a forwarded mail with its own
// attachment and a tab in the enclosing subject.
inline std::string ListingMbox() {
  return Crlf(
      "From - Mon Jan 05 10:20:30 2004\n"
      "X-Mozilla-Status: 0001\n"
      "Date: Mon, 05 Jan 2004 10:20:30 +0000\n"
      "From: =?iso-8859-1?Q?Ren=E9?= <rene@example.com>\n"
      "To: Anna <anna@example.org>\n"
      "Subject: =?iso-8859-1?Q?Caf=E9?= \x80 menu\n"
      "MIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=\"XYZ\"\n"
      "\n"
      "This is a multi-part message in MIME format.\n"
      "--XYZ\n"
      "Content-Type: text/plain; charset=ISO-8859-1\n"
      "Content-Transfer-Encoding: 7bit\n"
      "\n"
      "Hello.\n"
      "\n"
      "--XYZ\n"
      "Content-Type: application/pdf;\n"
      " name=\"=?iso-8859-1?Q?r=E9sum=E9.pdf?=\"\n"
      "Content-Transfer-Encoding: base64\n"
      "Content-Disposition: attachment;\n"
      " filename=\"=?iso-8859-1?Q?r=E9sum=E9.pdf?=\"\n"
      "\n" +
      Base64Lines(ReportPdfBytes()) +
      "--XYZ\n"
      "Content-Type: text/plain;\n"
      " name=\"notes.txt\"\n"
      "Content-Transfer-Encoding: 7bit\n"
      "\n"
      "line one\n"
      "line two\n"
      "--XYZ--\n"
      "\n"
      "From - Mon Jan 05 11:00:00 2004\n"
      "X-Mozilla-Status: 0009\n"
      "Subject: expunged\n"
      "Content-Type: multipart/mixed; boundary=\"GONE\"\n"
      "\n"
      "--GONE\n"
      "Content-Type: application/zip; name=\"gone.zip\"\n"
      "Content-Transfer-Encoding: base64\n"
      "\n"
      "UEsDBA==\n"
      "--GONE--\n"
      "\n"
      "From - Tue Feb 03 08:00:00 2004\n"
      "X-Mozilla-Status: 0001\n"
      "Date: Tue, 03 Feb 2004 08:00:00 +0100\n"
      "From: Carl <carl@example.com>\n"
      "To: Eva <eva@example.net>\n"
      "Subject: Fwd:\tholiday\n"
      "MIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=\"OUTER\"\n"
      "\n"
      "--OUTER\n"
      "Content-Type: text/plain\n"
      "\n"
      "See below.\n"
      "\n"
      "--OUTER\n"
      "Content-Type: message/rfc822;\n"
      " name=\"fwd.eml\"\n"
      "Content-Disposition: inline;\n"
      " filename=\"fwd.eml\"\n"
      "\n"
      "From: Ida <ida@example.com>\n"
      "To: Carl <carl@example.com>\n"
      "Subject: inner subject\n"
      "Date: Mon, 02 Feb 2004 07:00:00 +0000\n"
      "MIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=\"INNER\"\n"
      "\n"
      "--INNER\n"
      "Content-Type: text/plain\n"
      "\n"
      "Inner text.\n"
      "\n"
      "--INNER\n"
      "Content-Type: image/jpeg; name=\"photo.JPG\"\n"
      "Content-Transfer-Encoding: base64\n"
      "\n"
      "/9j/4AAQSkZJRgABAQ==\n"
      "--INNER--\n"
      "\n"
      "--OUTER--\n"
      "\n");
}

// One message whose attachments want the same file names, and one that names a folder.
inline std::string CollisionsMbox() {
  auto part = [](const std::string& name, const std::string& text) {
    return "--B\nContent-Type: application/octet-stream; name=\"" + name +
           "\"\nContent-Transfer-Encoding: base64\n\n" + Base64Lines(text);
  };
  return Crlf(
      "From - Wed Mar 03 09:00:00 2004\n"
      "X-Mozilla-Status: 0001\n"
      "Subject: same names\n"
      "Content-Type: multipart/mixed; boundary=\"B\"\n"
      "\n" +
      part("photo.jpg", "first photo") + part("photo.jpg", "second photo") +
      part("archive.tar.gz", "archive") + part("../escape.txt", "escape") +
      part("README", "readme") + "--B--\n\n");
}

}  // namespace vantrel::testing
