// The sizes the scan shows for an attachment, from the server's counts and the first bytes of
// the body, are the sizes the walk of the downloaded message shows.
#include <gtest/gtest.h>

#include "named_rows.h"
#include "structure_sizes.h"
#include "structure_tree.h"
#include "walk_run.h"

namespace vantrel::imap {
namespace {

using vantrel::testing::Base64;
using vantrel::testing::Crlf;
using vantrel::testing::Lines;
using vantrel::testing::PseudoRandomBytes;
using vantrel::testing::WalkRun;

// One attachment and what the server would say of it. The message for the walk and the server's
// counts are both built from the same row, so the two sides can differ just in how they work out
// the sizes.
struct SizeRow {
  std::string name;
  std::string fields;              // the part's header block after its Content-Type
  std::string body;                // LF line ends; the server has CR LF
  bool serverCountsLines = false;  // text and message parts
};

// The byte count is also the seed, so a row's bytes depend on its size alone. Around the KB the
// line ends decide: 738 bytes give 984 characters, 13 lines of up to 76 and 997 bytes with one
// byte per line end; 741 bytes give 988 characters, 13 full lines and 1001 bytes.
std::string Base64Body(std::size_t bytes, std::size_t lineLength) {
  return Lines(Base64(PseudoRandomBytes(bytes, static_cast<unsigned>(bytes))), {lineLength});
}

// A line takes `length` + 1 bytes, so 20 lines of 49 come to exactly 1000, and 14 lines of 69 or
// 71 to 980 or 1008.
std::string TextBody(std::size_t lines, std::size_t length) {
  std::string out;
  for (std::size_t i = 0; i < lines; ++i) out += std::string(length, 'a' + i % 26) + "\n";
  return out;
}

const std::string kBase64 =
    "application/octet-stream; name=\"f.bin\"\n"
    "Content-Transfer-Encoding: base64";

const SizeRow kSizeRows[] = {
    {"base64 under a KB", kBase64, Base64Body(735, 76)},
    {"base64 at a KB", kBase64, Base64Body(738, 76)},
    {"base64 over a KB", kBase64, Base64Body(741, 76)},
    {"base64 of several KB", kBase64, Base64Body(9000, 76)},
    {"base64 in short lines", kBase64, Base64Body(5000, 64)},
    // 984 characters in 16 lines: 1000 bytes as the engine counts them.
    {"base64 of a KB exactly", kBase64, Base64Body(738, 64)},
    {"base64 in one line", kBase64, Base64Body(3000, 100000)},
    {"base64 after empty lines", kBase64, "\n\n" + Base64Body(3000, 76)},
    {"base64 ending in a short line", kBase64, Base64Body(2000, 76) + "QQ==\n"},
    {"text of lines", "text/plain; name=\"t.txt\"", TextBody(40, 60), true},
    {"text just under a KB", "text/plain; name=\"t.txt\"", TextBody(14, 69), true},
    {"text just over a KB", "text/plain; name=\"t.txt\"", TextBody(14, 71), true},
    {"text of a KB exactly", "text/plain; name=\"t.txt\"", TextBody(20, 49), true},
    {"quoted printable of a KB exactly",
     "text/plain; name=\"q.txt\"\nContent-Transfer-Encoding: quoted-printable", TextBody(20, 49),
     true},
    {"quoted printable with soft breaks",
     "text/plain; name=\"q.txt\"\nContent-Transfer-Encoding: quoted-printable",
     TextBody(30, 70) + "soft=\nbreak =3D=C3=A9\n" + TextBody(5, 75) + "=\n", true},
    {"a file of lines the server does not count",
     "application/octet-stream; name=\"o.bin\"\nContent-Transfer-Encoding: 7bit", TextBody(50, 40)},
    {"a forwarded mail", "message/rfc822; name=\"m.eml\"", "Subject: inner\n\n" + TextBody(30, 50),
     true},
};

// The body as the server holds it, without the line end before the delimiter.
std::string ServerBody(const std::string& body) {
  std::string crlf = Crlf(body);
  // One line end goes and no more. 40 lines of 60 are 2480 bytes with CR LF and 2478 here; LinesOf
  // still finds 40, as it counts a last line that has no end.
  if (crlf.ends_with("\r\n")) crlf.resize(crlf.size() - 2);
  return crlf;
}

class SizesOfTest : public ::testing::TestWithParam<SizeRow> {};

TEST_P(SizesOfTest, AreTheWalksSizes) {
  const SizeRow& row = GetParam();
  const std::string message = Crlf(
      "Subject: s\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain"
      "\n\ntext\n--b\nContent-Type: " +
      row.fields + "\n\n" + row.body + "--b--\n");
  WalkRun run;
  run.state.Options.OneMessageFile = true;
  run.Run(message);
  // front() below needs an element, so the test stops here if the walk found none.
  ASSERT_EQ(run.listener.attachments.size(), 1u);
  const AttachmentFound& walked = run.listener.attachments.front();

  const std::string body = ServerBody(row.body);
  StructureAttachment a;
  a.octets = static_cast<std::uint32_t>(body.size());
  a.lines = row.serverCountsLines ? testing::LinesOf(body) : 0;
  // The encoding is taken from the walk, so that the row tests the sizes and not how the encoding
  // is recognised.
  a.isBase64 = walked.encoding == BodyEncoding::Base64;
  a.isQuotedPrintable = walked.encoding == BodyEncoding::QuotedPrintable;
  const bool wholeBody = !a.isBase64;
  // Base64 is given with its first kBodyStartNeeded bytes alone, so its sizes have to follow from
  // the octet count and what that start shows. Other bodies are given whole. substr stops at the
  // end of a shorter body.
  const ShownSizes sizes = SizesOf(a, wholeBody ? body : body.substr(0, kBodyStartNeeded));
  EXPECT_EQ(sizes.mailKB, walked.mailSizeKB);
  EXPECT_EQ(sizes.fileKB, walked.fileSizeKB);
}

INSTANTIATE_TEST_SUITE_P(Rows, SizesOfTest, ::testing::ValuesIn(kSizeRows),
                         vantrel::testing::RowName());

}  // namespace
}  // namespace vantrel::imap
