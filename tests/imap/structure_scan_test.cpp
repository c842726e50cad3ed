// The structure scan decides from a server's description of a message what the engine's walk
// of its bytes will offer: the same parts, in the same order, under the same names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "mbox_separator.h"
#include "message_display.h"
#include "named_rows.h"
#include "structure_attachments.h"
#include "structure_sizes.h"
#include "structure_tree.h"
#include "walk_run.h"

namespace vantrel::imap {
namespace {

using testing::TreeOf;
using vantrel::testing::Base64;
using vantrel::testing::Crlf;
using vantrel::testing::WalkRun;

// One line per attachment: name | name saved under | section | flags, where b is base64, q
// quoted-printable, f inside a forwarded mail, w the whole message, m a forwarded mail, t a
// winmail.dat; then "sealed" and "disagrees" when the findings say so. `asWalked`: only what
// the walk tells too (no section, w, t or "disagrees").
std::string Described(const StructureFindings& findings, bool asWalked = false) {
  std::string out;
  for (const StructureAttachment& a : findings.attachments) {
    out += a.name + " | " + a.saveName + " | ";
    if (!asWalked) out += a.section + " | ";
    if (a.isBase64) out += 'b';
    if (a.isQuotedPrintable) out += 'q';
    if (a.forwarded) out += 'f';
    if (a.wholeMessage && !asWalked) out += 'w';
    if (a.isForwardedMail) out += 'm';
    if (a.isTnef && !asWalked) out += 't';
    out += '\n';
  }
  if (findings.sealedNamedParts) out += "sealed\n";
  if (findings.structureDisagrees && !asWalked) out += "disagrees\n";
  return out;
}

std::string Mixed(const std::string& parts, const std::string& type = "multipart/mixed") {
  return "From: a@example.org\nSubject: s\nMIME-Version: 1.0\nContent-Type: " + type +
         "; boundary=\"b1\"\n\n" + parts + "--b1--\n";
}

const std::string kText = "--b1\nContent-Type: text/plain\n\nThe text.\n";
const std::string kPdfBody = Base64("%PDF-1.4 a small file") + "\n";

std::string Pdf(const std::string& nameFields) {
  return "--b1\nContent-Type: application/pdf" + nameFields +
         "\nContent-Transfer-Encoding: base64\n\n" + kPdfBody;
}

std::string Forwarded(const std::string& fields, const std::string& message) {
  return "--b1\nContent-Type: message/rfc822" + fields + "\n\n" + message;
}

const std::string kInnerMessage =
    "From: b@example.org\nSubject: inner\nContent-Type: multipart/mixed; boundary=\"b2\"\n\n"
    "--b2\nContent-Type: text/plain\n\nInner text.\n"
    "--b2\nContent-Type: image/png; name=\"inner.png\"\nContent-Transfer-Encoding: base64\n\n" +
    Base64("png bytes") + "\n--b2--\n";

struct ScanRow {
  std::string name;
  std::string message;
  std::string found;  // Described
  // The decision rests on a field of the header block that a server's parse leaves out.
  bool needsHeaderBlock = false;
};

const ScanRow kScanRows[] = {
    {"plain text", "From: a@example.org\nSubject: s\n\nJust text.\n", ""},
    {"named file", Mixed(kText + Pdf("; name=\"report.pdf\"")),
     "report.pdf | report.pdf | 2 | b\n"},
    {"filename before name",
     Mixed(kText + Pdf("; name=\"n.pdf\"\nContent-Disposition: attachment; filename=\"f.pdf\"")),
     "f.pdf | f.pdf | 2 | b\n"},
    {"empty filename gives way to name",
     Mixed(kText + Pdf("; name=\"n.pdf\"\nContent-Disposition: attachment; filename=\"\"")),
     "n.pdf | n.pdf | 2 | b\n"},
    {"encoded word name", Mixed(kText + Pdf("; name=\"=?UTF-8?B?w6lzc2Fp?=.pdf\"")),
     "\xC3\xA9ssai.pdf | \xC3\xA9ssai.pdf | 2 | b\n"},
    {"untitled file in mixed", Mixed(kText + Pdf("")), "Part 1.2 | Part 1.2.pdf | 2 | b\n"},
    {"untitled text as attachment",
     Mixed(kText + "--b1\nContent-Type: text/plain\nContent-Disposition: attachment\n\nnotes\n"),
     "Part 1.2 | Part 1.2.txt | 2 | \n"},
    {"untitled text inline is the message's text",
     Mixed(kText + "--b1\nContent-Type: text/plain\nContent-Disposition: inline\n\nmore\n"), ""},
    {"untitled picture of related",
     Mixed("--b1\nContent-Type: text/html\n\n<img src=\"cid:x\">\n"
           "--b1\nContent-Type: image/png\nContent-ID: <x>\nContent-Transfer-Encoding: base64\n\n" +
               Base64("png") + "\n",
           "multipart/related"),
     ""},
    {"named picture of related",
     Mixed("--b1\nContent-Type: text/html\n\n<img src=\"cid:x\">\n"
           "--b1\nContent-Type: image/png; name=\"x.png\"\nContent-Transfer-Encoding: base64\n\n" +
               Base64("png") + "\n",
           "multipart/related"),
     "x.png | x.png | 2 | b\n"},
    {"quoted printable file",
     Mixed(kText + "--b1\nContent-Type: text/plain; name=\"a.txt\"\n"
                   "Content-Transfer-Encoding: quoted-printable\n\nsoft=\nbreak\n"),
     "a.txt | a.txt | 2 | q\n"},
    {"whole message is a file",
     "From: a@example.org\nContent-Type: application/pdf; name=\"all.pdf\"\n"
     "Content-Transfer-Encoding: base64\n\n" +
         kPdfBody,
     "all.pdf | all.pdf | 1 | bw\n"},
    {"whole message is an encoded mail",
     "From: a@example.org\nContent-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\n" +
         Base64("Subject: x\n\nbody\n") + "\n",
     "Part 1 | Part 1.eml | 1 | bwm\n"},
    {"unnamed forwarded mail is walked", Mixed(kText + Forwarded("", kInnerMessage)),
     "inner.png | inner.png | 2.2 | bf\n"},
    {"named forwarded mail is offered then walked",
     Mixed(kText + Forwarded("; name=\"fwd.eml\"", kInnerMessage)),
     "fwd.eml | fwd.eml | 2 | m\ninner.png | inner.png | 2.2 | bf\n"},
    {"encoded forwarded mail is one file",
     Mixed(kText + "--b1\nContent-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\n" +
           Base64("Subject: x\n\nbody\n") + "\n"),
     "Part 1.2 | Part 1.2.eml | 2 | bm\n"},
    {"digest parts are mails",
     Mixed("--b1\n\n" + kInnerMessage + "--b1\n\nSubject: plain\n\nno files\n", "multipart/digest"),
     "inner.png | inner.png | 1.2 | bf\n"},
    {"signed message keeps its files",
     Mixed("--b1\nContent-Type: multipart/mixed; boundary=\"b2\"\n\n"
           "--b2\nContent-Type: text/plain\n\nsigned text\n--b2\n"
           "Content-Type: application/pdf; name=\"s.pdf\"\nContent-Transfer-Encoding: base64\n\n" +
               kPdfBody +
               "--b2--\n"
               "--b1\nContent-Type: application/pgp-signature; name=\"signature.asc\"\n\nsig\n",
           "multipart/signed; protocol=\"application/pgp-signature\""),
     "sealed\n"},
    {"smime block",
     "From: a@example.org\nContent-Type: application/pkcs7-mime; name=\"smime.p7m\"\n"
     "Content-Transfer-Encoding: base64\n\n" +
         Base64("sealed bytes") + "\n",
     "sealed\n"},
    {"earlier listing",
     Mixed(kText +
           "--b1\nContent-Type: text/plain; name=\"RemovedAttachments.txt\"\n\nDetached/Deleted\n"),
     ""},
    {"thunderbird placeholder",
     Mixed(kText +
           "--b1\nContent-Type: application/pdf; name=\"gone.pdf\"\n"
           "X-Mozilla-Altered: AttachmentDeleted; date=\"Mon Jan 01 00:00:00 2024\"\n\ngone\n"),
     "", true},
    {"winmail dat",
     Mixed(kText +
           "--b1\nContent-Type: application/ms-tnef; name=\"winmail.dat\"\n"
           "Content-Transfer-Encoding: base64\n\n" +
           Base64("not really tnef") + "\n"),
     "winmail.dat | winmail.dat | 2 | bt\n"},
};

class FindAttachmentsTest : public ::testing::TestWithParam<ScanRow> {};

TEST_P(FindAttachmentsTest, FromHeaderBlocksAndFromTheServersFieldsAlike) {
  const ScanRow& row = GetParam();
  EXPECT_EQ(Described(FindAttachments(TreeOf(row.message))), row.found);
  if (!row.needsHeaderBlock) {
    EXPECT_EQ(Described(FindAttachments(TreeOf(row.message, false))), row.found)
        << "from the server's parse of the fields";
  }
  EXPECT_EQ(Described(FindAttachments(TreeOf(Crlf(row.message)))), row.found) << "CR LF";
}

INSTANTIATE_TEST_SUITE_P(Rows, FindAttachmentsTest, ::testing::ValuesIn(kScanRows),
                         vantrel::testing::RowName());

TEST(FindAttachments, TellsWhereOnlyTheWalkCanTellTheParts) {
  // The server did not take the header's multipart for one.
  MimeNode unread = TreeOf(Mixed(kText + Pdf("; name=\"a.pdf\"")));
  unread.type = "text";
  EXPECT_TRUE(FindAttachments(unread).structureDisagrees);
  // A boundary that begins the one open around it: a server may end parts where the walk
  // does not.
  const std::string nested = Mixed(
      "--b1\nContent-Type: multipart/mixed; boundary=\"b1x\"\n\n--b1x\n"
      "Content-Type: text/plain\n\ninner\n--b1x--\n" +
      Pdf("; name=\"a.pdf\""));
  EXPECT_TRUE(FindAttachments(TreeOf(nested)).structureDisagrees);
  // The same from the server's parse of the fields, where the outer boundary ends in a blank
  // that the walk does not take as part of it.
  std::string blank = nested;
  blank.replace(blank.find("boundary=\"b1\""), 13, "boundary=\"b1 \"");
  EXPECT_TRUE(FindAttachments(TreeOf(blank, false)).structureDisagrees);
  EXPECT_FALSE(FindAttachments(TreeOf(Mixed(kText + Pdf("; name=\"a.pdf\"")))).structureDisagrees);
}

// --- The scan and the listing's texts against the walk -----------------------------------

// date | sender | recipient | subject
std::string TextsOf(const DisplayTexts& texts) {
  return texts.date + " | " + texts.sender + " | " + texts.recipient + " | " + texts.subject;
}

// The walk of the message as a file of one message, every attachment kept, described as
// Described(findings, true) describes the scan's.
struct Walked {
  std::string stops;
  std::string texts;  // TextsOf the walked message
  std::vector<AttachmentFound> attachments;
  bool holdsFiles = false;  // a winmail.dat offered the files inside it
};

Walked WalkedStops(const std::string& message) {
  WalkRun run;
  run.state.Options.OneMessageFile = true;
  run.Run(message);
  Walked walked;
  for (const AttachmentFound& a : run.listener.attachments) {
    walked.stops += a.name + " | " + a.saveName + " | ";
    if (a.encoding == BodyEncoding::Base64) walked.stops += 'b';
    if (a.encoding == BodyEncoding::QuotedPrintable) walked.stops += 'q';
    if (a.inForwardedMail) walked.stops += 'f';
    if (a.isForwardedMail) walked.stops += 'm';
    walked.stops += '\n';
    walked.holdsFiles = walked.holdsFiles || a.holdsFiles;
  }
  if (run.state.SignedMessagesWithNamedParts > 0) walked.stops += "sealed\n";
  walked.texts = TextsOf(run.listener.message);
  walked.attachments = run.listener.attachments;
  return walked;
}

// Whether the scan alone decides the message: a winmail.dat is read before it decides (its
// files, or a calendar item the walk passes through), and a structure the server reads
// otherwise is walked instead.
bool ScanDecidesAlone(const StructureFindings& findings) {
  if (findings.structureDisagrees) return false;
  for (const StructureAttachment& a : findings.attachments)
    if (a.isTnef) return false;
  return true;
}

TEST(ScanAgreesWithTheWalk, OverTheRowsMessages) {
  for (const ScanRow& row : kScanRows) {
    for (const std::string& message : {row.message, Crlf(row.message)}) {
      const MimeNode tree = TreeOf(message);
      const StructureFindings findings = FindAttachments(tree);
      const Walked walked = WalkedStops(message);
      EXPECT_EQ(TextsOf(DisplayOf(tree.header)), walked.texts) << row.name;
      if (!ScanDecidesAlone(findings)) continue;
      EXPECT_EQ(Described(findings, true), walked.stops) << row.name;
    }
  }
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The messages of an mbox file without their separator lines, or the file as one message.
std::vector<std::string> MessagesOf(const std::string& file) {
  if (!IsMessageSeparator(testing::LineAt(file, 0))) return {file};
  std::vector<std::string> messages;
  for (std::size_t at = 0; at < file.size();) {
    const std::string_view line = testing::LineAt(file, at);
    if (IsMessageSeparator(line)) {
      messages.emplace_back();
    } else {
      messages.back().append(line);
    }
    at += line.size();
  }
  return messages;
}

// As a server keeps it: every line end CR LF.
std::string ServerBytes(std::string_view message) {
  std::string lf;
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
    lf += message[i];
  }
  return Crlf(lf);
}

// The sizes the scan shows (SizesOf, from the server's counts and the body's first bytes) and
// those the walk of the downloaded message shows: one line each, name mail KB file KB.
std::string Sizes(const StructureFindings& findings, const testing::Bodies& bodies) {
  std::string out;
  for (const StructureAttachment& a : findings.attachments) {
    const std::string& body = bodies.at(a.section);
    const ShownSizes sizes =
        SizesOf(a, a.isBase64 ? std::string_view(body).substr(0, kBodyStartNeeded) : body);
    out += a.name + " " + std::to_string(sizes.mailKB) + " " + std::to_string(sizes.fileKB) + "\n";
  }
  return out;
}

std::string Sizes(const std::vector<AttachmentFound>& walked) {
  std::string out;
  for (const AttachmentFound& a : walked)
    out += a.name + " " + std::to_string(a.mailSizeKB) + " " + std::to_string(a.fileSizeKB) + "\n";
  return out;
}

TEST(ScanAgreesWithTheWalk, OverTheCorpus) {
  const char* fromEnvironment = std::getenv("VANTREL_CORPUS_DIR");
  const std::filesystem::path corpus =
      fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : VANTREL_CORPUS_DIR;
  if (!std::filesystem::exists(corpus / "MANIFEST.tsv"))
    GTEST_SKIP() << "no corpus at " << corpus << " (../shared/corpus)";
  std::istringstream manifest(ReadFile(corpus / "MANIFEST.tsv"));
  std::string line;
  std::getline(manifest, line);  // the column names
  int compared = 0;
  int walkedInstead = 0;
  std::size_t sized = 0;
  while (std::getline(manifest, line)) {
    const std::string file = line.substr(0, line.find('\t'));
    if (file.empty() || !std::filesystem::is_regular_file(corpus / file)) continue;
    const std::vector<std::string> messages = MessagesOf(ReadFile(corpus / file));
    for (std::size_t i = 0; i < messages.size(); ++i) {
      const std::string where = file + ", message " + std::to_string(i + 1);
      const MimeNode tree = TreeOf(messages[i]);
      const StructureFindings findings = FindAttachments(tree);
      const Walked walked = WalkedStops(messages[i]);
      EXPECT_EQ(TextsOf(DisplayOf(tree.header)), walked.texts) << where;
      if (!ScanDecidesAlone(findings)) {
        ++walkedInstead;
        continue;
      }
      if (walked.holdsFiles) continue;
      ++compared;
      EXPECT_EQ(Described(findings, true), walked.stops) << where;
      // The sizes, over the message as the server holds it.
      const std::string onServer = ServerBytes(messages[i]);
      testing::Bodies bodies;
      const StructureFindings served = FindAttachments(TreeOf(onServer, true, &bodies));
      EXPECT_EQ(Sizes(served, bodies), Sizes(WalkedStops(onServer).attachments)) << where;
      sized += served.attachments.size();
    }
  }
  std::printf("%d messages of the corpus compared (%zu attachments sized), %d left to the walk\n",
              compared, sized, walkedInstead);
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace vantrel::imap
