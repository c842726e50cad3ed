// Mail as today's clients write it: multiparts inside multiparts, signed messages, forwarded
// mails without a name, messages that are one named part, quoted-printable files, empty
// parts, and the file's own line ends kept through every decision. Fixtures are written
// with LF and turned into CR LF where the case is about both.
#include <gtest/gtest.h>

#include "encoded_message.h"
#include "long_lines.h"
#include "named_rows.h"
#include "same_bytes.h"
#include "walk_run.h"

namespace vantrel {
namespace {

using testing::Crlf;
using testing::Delete;
using testing::DetachAs;
using testing::Keep;
using testing::Listing;
using testing::RowName;
using testing::WalkRun;

constexpr const char* kSeparator = "From someone@example.org Mon Oct  2 15:57:07 2023\n";
constexpr const char* kNext =
    "From other@example.org Tue Oct  3 09:00:00 2023\nSubject: next\n\nn\n";

std::string Pdf(const std::string& delimiter, const std::string& name) {
  return delimiter + "\nContent-Type: application/pdf; name=\"" + name +
         "\"\nContent-Transfer-Encoding: base64\n\nJVBERi0xLjQK\n";
}

const std::string kText = "Content-Type: text/plain; charset=UTF-8\n\nhello\n";

// Apple Mail's HTML message: the attachment sits in a multipart/mixed inside the
// multipart/alternative, and its listing goes before that inner multipart's own end.
TEST(MimeStructure, NestedMultipartListsItsRemovalsBeforeItsOwnClosingDelimiter) {
  const std::string head = std::string(kSeparator) +
                           "Content-Type: multipart/alternative;\n"
                           "\tboundary=\"Apple-Mail=_OUTER\"\n"
                           "\n"
                           "--Apple-Mail=_OUTER\n" +
                           kText +
                           "--Apple-Mail=_OUTER\n"
                           "Content-Type: multipart/mixed; boundary=\"Apple-Mail=_INNER\"\n"
                           "\n"
                           "--Apple-Mail=_INNER\n"
                           "Content-Type: text/html\n\n<p>hi</p>\n";
  const std::string tail = "--Apple-Mail=_INNER--\n\n--Apple-Mail=_OUTER--\n\n";
  const std::string mail = head + Pdf("--Apple-Mail=_INNER", "Rechnung.pdf") + tail + kNext;
  for (const bool crlf : {false, true}) {
    WalkRun run;
    const auto form = [crlf](const std::string& text) { return crlf ? Crlf(text) : text; };
    EXPECT_EQ(run.Run(form(mail), {Delete()}),
              form(head + Listing("--Apple-Mail=_INNER\n", {"Rechnung.pdf\" was deleted"}) + tail +
                   kNext));
    ASSERT_EQ(run.stops.size(), 1u);
    EXPECT_EQ(run.stops[0].name, "Rechnung.pdf");
    EXPECT_FALSE(run.stops[0].inForwardedMail);
  }
}

// A delimiter right after a delimiter is an empty part of its own: it stays when the next
// part goes. A multipart without a boundary parameter is one body, kept as it stands.
TEST(MimeStructure, EmptyPartStaysAndAMultipartWithoutBoundaryIsOneBody) {
  const std::string head =
      std::string(kSeparator) + "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\n";
  const std::string mail = head + Pdf("--b", "a.pdf") + "--b--\n\n" + kNext;
  WalkRun run;
  EXPECT_EQ(run.Run(mail, {Delete()}),
            head + Listing("--b\n", {"a.pdf\" was deleted"}) + "--b--\n\n" + kNext);

  const std::string noBoundary = std::string(kSeparator) +
                                 "Content-Type: multipart/mixed\n\n--b\n" +
                                 "Content-Type: application/pdf; name=\"x.pdf\"\n\nx\n--b--\n";
  WalkRun keep;
  EXPECT_EQ(keep.Run(noBoundary + kNext), noBoundary + kNext);
  EXPECT_TRUE(keep.stops.empty());
}

// A second run over a new file leaves the listing of the first alone: it is the record of
// what was removed, no file to offer.
TEST(MimeStructure, ListingOfAnEarlierRunIsNoAttachment) {
  const std::string head =
      std::string(kSeparator) + "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\n" + kText;
  const std::string mail = head + Pdf("--b", "a.pdf") + "--b--\n\n" + kNext;
  WalkRun first;
  const std::string once = first.Run(mail, {Delete()});
  WalkRun second;
  EXPECT_EQ(second.Run(once, {Delete()}), once);
  EXPECT_TRUE(second.stops.empty());
}

// A removal would break the signature: a signed message passes through untouched, and
// counts once among the messages with named parts that were left alone.
TEST(MimeStructure, SignedMessagePassesThroughUnoffered) {
  const std::string mail = std::string(kSeparator) +
                           "Content-Type: multipart/signed; protocol=\"application/pgp-signature\";"
                           " micalg=pgp-sha256; boundary=\"sig\"\n\n"
                           "--sig\n"
                           "Content-Type: multipart/mixed; boundary=\"in\"\n\n--in\n" +
                           kText + Pdf("--in", "a.pdf") + Pdf("--in", "b.pdf") +
                           "--in--\n\n--sig\n"
                           "Content-Type: application/pgp-signature; name=\"signature.asc\"\n\n"
                           "-----BEGIN PGP SIGNATURE-----\n-----END PGP SIGNATURE-----\n"
                           "--sig--\n\n";
  WalkRun run;
  EXPECT_EQ(run.Run(mail + kNext), mail + kNext);
  EXPECT_TRUE(run.stops.empty());
  EXPECT_EQ(run.state.SignedMessagesWithNamedParts, 1);
}

// A forwarded mail without a file name is walked like a named one; the walk then goes on
// in the enclosing message.
TEST(MimeStructure, UnnamedForwardedMailOffersItsOwnAttachments) {
  const std::string head = std::string(kSeparator) +
                           "Content-Type: multipart/mixed; boundary=\"out\"\n\n--out\n" + kText +
                           "--out\nContent-Type: message/rfc822\n\n"
                           "Subject: inner\n"
                           "Content-Type: multipart/mixed; boundary=\"in\"\n\n--in\n" +
                           kText;
  const std::string innerEnd = "--in--\n";
  const std::string tail = "--out--\n\n";
  const std::string mail = head + Pdf("--in", "scan.tif") + innerEnd + tail + kNext;
  WalkRun run;
  EXPECT_EQ(run.Run(mail, {Delete()}),
            head + Listing("--in\n", {"scan.tif\" was deleted"}) + innerEnd + tail + kNext);
  ASSERT_EQ(run.stops.size(), 1u);
  EXPECT_TRUE(run.stops[0].inForwardedMail);
}

struct EncodedMessageRow {
  const char* name;
  testing::MessageEncoding encoding;
  bool inMultipart;  // else it is a message's whole body
};

const EncodedMessageRow kEncodedMessageRows[] = {
    {"base64 part", testing::MessageEncoding::Base64, true},
    {"quoted-printable part", testing::MessageEncoding::QuotedPrintable, true},
    {"base64 message", testing::MessageEncoding::Base64, false},
    {"quoted-printable message", testing::MessageEncoding::QuotedPrintable, false},
};

class EncodedMessage : public ::testing::TestWithParam<EncodedMessageRow> {};

// A forwarded mail in base64 or quoted-printable is one file, untitled "Part N.eml": its
// lines are not walked for parts. Kept, it stays as it is; detached, the file is the mail.
TEST_P(EncodedMessage, IsOneFileAndKeptAsItStands) {
  const EncodedMessageRow& row = GetParam();
  const std::string part = testing::EncodedMessagePart(row.encoding);
  const std::string head =
      std::string(kSeparator) + "Subject: fw\n" +
      (row.inMultipart ? "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\n" + kText + "--b\n"
                       : "");
  const std::string tail = row.inMultipart ? "--b--\n\n" : "\n";
  const std::string mail = head + part + tail + kNext;
  const std::string untitled = row.inMultipart ? "Part 1.2" : "Part 1";

  WalkRun keep;
  EXPECT_EQ(keep.Run(mail), mail);
  ASSERT_EQ(keep.stops.size(), 1u);
  EXPECT_EQ(keep.stops[0].name, untitled);
  EXPECT_EQ(keep.stops[0].saveName, untitled + ".eml");
  EXPECT_TRUE(keep.listener.attachments[0].isForwardedMail);
  EXPECT_FALSE(keep.stops[0].inForwardedMail);

  WalkRun detach;
  const std::string out = detach.Run(mail, {DetachAs("fw.eml")});
  ASSERT_EQ(detach.stops.size(), 1u);
  // The line end before a delimiter is the delimiter's.
  std::string saved = testing::kInnerMessage;
  if (row.encoding == testing::MessageEncoding::QuotedPrintable && row.inMultipart)
    saved.pop_back();
  EXPECT_EQ(detach.Saved("fw.eml"), saved);
  if (row.inMultipart) {
    EXPECT_EQ(out, head.substr(0, head.rfind("--b\n")) +
                       Listing("--b\n", {untitled + "\" was saved in: " + detach.Folder() +
                                         " as \"fw.eml\" and removed from mail"}) +
                       tail + kNext);
  }
}

INSTANTIATE_TEST_SUITE_P(MimeStructure, EncodedMessage, ::testing::ValuesIn(kEncodedMessageRows),
                         RowName());

// A message whose own Content-Type names its whole body: removed, it keeps its header
// block with the listing's content fields in place of its own, and the listing as body.
TEST(MimeStructure, MessageThatIsOneNamedPartIsOfferedAndLeavesTheListingAsItsBody) {
  const std::string before = std::string(kSeparator) +
                             "From: Anna <anna@example.org>\n"
                             "Subject: photo\n"
                             "MIME-Version: 1.0\n";
  const std::string content =
      "Content-Type: image/jpeg; name=\"bluedot.jpg\"\n"
      "Content-Transfer-Encoding: base64\n"
      "Content-Disposition: attachment; filename=\"bluedot.jpg\"\n";
  const std::string after = "Message-ID: <1@example.org>\n";
  const std::string mail = before + content + after + "\n/9j/4AAQ\n\n" + kNext;
  for (const bool crlf : {false, true}) {
    const auto form = [crlf](const std::string& text) { return crlf ? Crlf(text) : text; };
    WalkRun run;
    EXPECT_EQ(run.Run(form(mail), {Delete()}),
              form(before +
                   "Content-Type: text/plain;\n name=\"RemovedAttachments.txt\"\n"
                   "Content-Transfer-Encoding: 7bit\n"
                   "Content-Disposition: inline;\n filename=\"RemovedAttachments.txt\"\n" +
                   after +
                   "\nDetached/Deleted attachments:\n\nAttachment \"bluedot.jpg\" was deleted\n\n" +
                   kNext));
    ASSERT_EQ(run.stops.size(), 1u);
    EXPECT_EQ(run.stops[0].name, "bluedot.jpg");
    WalkRun keep;
    EXPECT_EQ(keep.Run(form(mail), {Keep()}), form(mail));
  }
}

// A header line of a lone CR (before its line end) is a line of the block, not the empty line
// that ends it: it keeps its place before the listing's fields, in an mbox file and in a
// file of one message.
TEST(MimeStructure, LoneCrLineOfAMessageWhoseWholeBodyIsRemovedKeepsItsPlace) {
  const std::string header =
      "Subject: cr\n\r\r\nContent-Disposition: attachment; filename=\"a.bin\"\nX-After: 1\n";
  for (const bool oneMessage : {false, true}) {
    SCOPED_TRACE(oneMessage ? "one message" : "mbox");
    const std::string separator = oneMessage ? "" : kSeparator;
    WalkRun run;
    run.state.Options.OneMessageFile = oneMessage;
    // The listing's fields take the line end of the line before them.
    EXPECT_EQ(run.Run(separator + header + "\nbody\n", {Delete()}),
              separator + "Subject: cr\n\r\r\n" +
                  Crlf("Content-Type: text/plain;\n name=\"RemovedAttachments.txt\"\n"
                       "Content-Transfer-Encoding: 7bit\n"
                       "Content-Disposition: inline;\n filename=\"RemovedAttachments.txt\"\n") +
                  "X-After: 1\n\nDetached/Deleted attachments:\n\nAttachment \"a.bin\" was "
                  "deleted\n\n");
  }
}

// Detach decodes quoted-printable: soft line breaks go, =XX gives its byte, hard line breaks
// keep the mail's own line end, and the one before the delimiter belongs to it. The window
// shows the decoded size. A UTF-8 name makes the listing declare UTF-8.
TEST(MimeStructure, QuotedPrintableFileIsSavedDecoded) {
  const std::string head =
      std::string(kSeparator) + "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\n" + kText;
  const std::string part =
      "--b\n"
      "Content-Type: text/plain; charset=utf-8; name=\"Notiz =C3=BC.txt\"\n"
      "Content-Disposition: attachment;\n"
      " filename*=utf-8''Notiz%20%C3%BC.txt\n"
      "Content-Transfer-Encoding: quoted-printable\n"
      "\n"
      "Gr=C3=BC=C3=9Fe aus M=C3=BCnchen, eine sehr lange Zeile, die umbro=\n"
      "chen wird=20\n"
      "zweite Zeile   \n";
  const std::string mail = Crlf(head + part + "--b--\n\n");
  WalkRun run;
  const std::string out = run.Run(mail, {DetachAs("notiz.txt")});
  EXPECT_EQ(run.Saved("notiz.txt"),
            "Gr\xC3\xBC\xC3\x9F"
            "e aus M\xC3\xBCnchen, eine sehr lange Zeile, die umbrochen wird "
            "\r\nzweite Zeile");
  ASSERT_EQ(run.stops.size(), 1u);
  EXPECT_EQ(run.stops[0].name, "Notiz \xC3\xBC.txt");
  EXPECT_EQ(out, Crlf(head +
                      Listing("--b\n",
                              {"Notiz \xC3\xBC.txt\" was saved in: " + run.Folder() +
                               " as \"notiz.txt\" and removed from mail"},
                              true) +
                      "--b--\n\n"));
}

// A line longer than a piece is decoded whole: blanks at a cut between pieces are no
// trailing blanks, and an "=3D" across a cut is one "=".
TEST(MimeStructure, QuotedPrintableLineLongerThanAPieceIsDecodedWhole) {
  const testing::QuotedPrintableText line = testing::QuotedPrintableLineOverPieces();
  ASSERT_EQ(line.encoded.size(), 3000u);
  const std::string head =
      std::string(kSeparator) + "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\n" + kText;
  const std::string part =
      "--b\n"
      "Content-Type: text/plain; name=\"long.txt\"\n"
      "Content-Transfer-Encoding: quoted-printable\n"
      "\n" +
      line.encoded + "\n" + line.encoded + "=\n" + line.encoded + "  \nend\n";
  const std::string mail = head + part + "--b--\n\n" + kNext;
  WalkRun run;
  const std::string out = run.Run(mail, {DetachAs("long.txt")});
  EXPECT_TRUE(testing::SameBytes(run.Saved("long.txt"),
                                 line.decoded + "\n" + line.decoded + line.decoded + "\nend"));
  ASSERT_EQ(run.stops.size(), 1u);
  EXPECT_EQ(run.stops[0].fileSize, "9");  // 8993 bytes decoded
  EXPECT_EQ(out, head +
                     Listing("--b\n", {"long.txt\" was saved in: " + run.Folder() +
                                       " and removed from mail"}) +
                     "--b--\n\n" + kNext);
}

struct TextFileRow {
  const char* name;
  std::string body;
  bool inMultipart;  // else the message is the one named file, ended by the next message
  const char* after;
  std::string saved;
};

const std::string kLongLine(1500, 'x');

const TextFileRow kTextFileRows[] = {
    {"LfLinesBeforeADelimiter", "a\nb\n", true, "--b--\n", "a\nb"},
    {"CrLfLinesBeforeADelimiter", "a\r\nb\r\n", true, "--b--\r\n", "a\r\nb"},
    {"ACrOfItsOwnBeforeADelimiter", "a\r\r\n", true, "--b--\n", "a\r"},
    {"AnEmptyLineBeforeADelimiter", "a\n\n", true, "--b--\n", "a\n"},
    {"NothingButAnEmptyLine", "\n", true, "--b--\n", ""},
    {"ALineLongerThanAPiece", kLongLine + "\n", true, "--b--\n", kLongLine},
    {"TheEmptyLineBeforeTheNextMessage", "a\nb\n\n", false, kNext, "a\nb\n"},
    {"NoEmptyLineBeforeTheNextMessage", "a\nb\n", false, kNext, "a\nb\n"},
    {"CrLfAndTheEmptyLineBeforeTheNextMessage", "a\r\n\r\n", false, kNext, "a\r\n"},
    {"TheEndOfTheMailFileAfterAnEmptyLine", "a\n\n", false, "", "a\n"},
    {"TheEndOfTheMailFileWithoutLineEnd", "a\nb", false, "", "a\nb"},
};

class TextFile : public ::testing::TestWithParam<TextFileRow> {};

// A 7bit, 8bit or binary file is saved as its lines stand, each with its own line end; the
// line end before a delimiter is the delimiter's, and the empty line before the next
// message (or at the end of the mail file) the mbox file's.
TEST_P(TextFile, IsSavedAsItsLinesStand) {
  const TextFileRow& row = GetParam();
  const std::string part =
      "Content-Type: application/octet-stream; name=\"f.bin\"\n"
      "Content-Transfer-Encoding: binary\n\n" +
      row.body;
  const std::string mail = row.inMultipart
                               ? std::string(kSeparator) +
                                     "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\n" +
                                     kText + "--b\n" + part + row.after
                               : std::string(kSeparator) + part + row.after;
  WalkRun run;
  run.Run(mail, {DetachAs("f.bin")});
  ASSERT_EQ(run.stops.size(), 1u);
  EXPECT_EQ(run.Saved("f.bin"), row.saved);
}

INSTANTIATE_TEST_SUITE_P(MimeStructure, TextFile, ::testing::ValuesIn(kTextFileRows), RowName());

// Lines keep the line ends they have, in LF, CR LF and mixed files, through Keep, Delete
// and Detach; added lines take the line end of the line before them; a last line without
// line end stays so until text is added after it.
TEST(MimeStructure, EveryLineKeepsItsOwnLineEnd) {
  const std::string mixed =
      "From - Sat Sep 17 02:40:55 2006\r\n"
      "Content-Type: multipart/mixed; boundary=\"b\"\n"
      "\r\n"
      "--b\r\n"
      "Content-Type: text/plain\n"
      "\n"
      "lf line\n"
      "crlf line\r\n"
      "a lone \r in a line\n"
      "--b\n"
      "Content-Type: application/zip; name=\"z.zip\"\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "\r\n"
      "UEsDBA==\r\n"
      "--b--\r\n"
      "last line";
  WalkRun keep;
  EXPECT_EQ(keep.Run(mixed, {Keep()}), mixed);

  WalkRun removed;
  const std::string text = mixed.substr(0, mixed.find("--b\nContent-Type: application"));
  EXPECT_EQ(removed.Run(mixed, {Delete()}),
            text + "--b\n" +
                "Content-Type: text/plain;\n name=\"RemovedAttachments.txt\"\n"
                "Content-Transfer-Encoding: 7bit\n"
                "Content-Disposition: inline;\n filename=\"RemovedAttachments.txt\"\n\n"
                "Detached/Deleted attachments:\n\nAttachment \"z.zip\" was deleted\n\n" +
                "--b--\r\nlast line");

  // The listing of an attachment cut short by the end of the mail opens a line of its own,
  // with the line end the last one written had.
  const std::string cut =
      "From - Sat Sep 17 02:40:55 2006\r\n"
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
      "--b\r\nContent-Type: text/plain\r\n\r\nlast text";
  const std::string attachment =
      "\r\n--b\r\nContent-Type: application/zip; name=\"z.zip\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\nUEsDBA==";
  WalkRun cutRun;
  EXPECT_EQ(cutRun.Run(cut + attachment, {DetachAs("z.zip")}),
            cut + "\r\n" +
                Crlf(Listing("--b\n", {"z.zip\" was saved in: " + cutRun.Folder() +
                                       " and removed from mail"})));
  EXPECT_EQ(cutRun.Saved("z.zip"), "PK\x03\x04");
}

}  // namespace
}  // namespace vantrel
