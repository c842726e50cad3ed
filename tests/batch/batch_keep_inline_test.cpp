// --keep-inline keeps what a mail reader shows inside the message (the pictures of an HTML
// text and inline images) and removes the files attached to it, over the layouts today's
// clients give an HTML mail with a logo and an attached file.
#include <set>

#include "batch_harness.h"

namespace vantrel::testing {
namespace {

std::string Picture(int seed) {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  for (int i = 0; bytes.size() < 600; ++i) bytes += static_cast<char>((i * 61 + seed) % 256);
  return bytes;
}

const std::string kPdf = Base64Lines("%PDF-1.4\n" + std::string(500, 'x'));

// Apple Mail: mixed > (alternative > (plain, related > (quoted-printable HTML, logo)), file);
// headers as Mail 16 writes them, the logo's cid: cut by a soft line break.
std::string AppleMail() {
  return "From - Mon Oct 02 15:57:07 2023\n"
         "From: Anna Berg <anna@example.org>\n"
         "Content-Type: multipart/mixed;\n"
         "\tboundary=\"Apple-Mail=_A1\"\n"
         "Mime-Version: 1.0 (Mac OS X Mail 16.0 \\(3731.700.6\\))\n"
         "Subject: Apple\n"
         "\n"
         "--Apple-Mail=_A1\n"
         "Content-Type: multipart/alternative;\n"
         "\tboundary=\"Apple-Mail=_A2\"\n"
         "\n"
         "--Apple-Mail=_A2\n"
         "Content-Transfer-Encoding: 7bit\n"
         "Content-Type: text/plain;\n"
         "\tcharset=us-ascii\n"
         "\n"
         "Hello\n"
         "--Apple-Mail=_A2\n"
         "Content-Type: multipart/related;\n"
         "\ttype=\"text/html\";\n"
         "\tboundary=\"Apple-Mail=_A3\"\n"
         "\n"
         "--Apple-Mail=_A3\n"
         "Content-Transfer-Encoding: quoted-printable\n"
         "Content-Type: text/html;\n"
         "\tcharset=us-ascii\n"
         "\n"
         "<html><body>Hello<img src=3D\"cid:5E4D2C1A-0B3F-4C2E-=\n"
         "9A8B-1F2E3D4C5B6A\" alt=3D\"logo\"></body></html>\n"
         "--Apple-Mail=_A3\n"
         "Content-Transfer-Encoding: base64\n"
         "Content-Disposition: inline;\n"
         "\tfilename=logo.png\n"
         "Content-Type: image/png;\n"
         "\tx-unix-mode=0644;\n"
         "\tname=\"logo.png\"\n"
         "Content-Id: <5E4D2C1A-0B3F-4C2E-9A8B-1F2E3D4C5B6A>\n"
         "\n" +
         Base64Lines(Picture(1)) +
         "--Apple-Mail=_A3--\n"
         "\n"
         "--Apple-Mail=_A2--\n"
         "\n"
         "--Apple-Mail=_A1\n"
         "Content-Disposition: attachment;\n"
         "\tfilename=report.pdf\n"
         "Content-Type: application/pdf;\n"
         "\tx-unix-mode=0644;\n"
         "\tname=\"report.pdf\"\n"
         "Content-Transfer-Encoding: base64\n"
         "\n" +
         kPdf + "--Apple-Mail=_A1--\n\n";
}

// Thunderbird 115: mixed > (related > (HTML, logo with Content-ID <part1....>), file).
std::string ThunderbirdMail() {
  return "From - Mon Oct 02 15:57:07 2023\n"
         "Subject: Thunderbird\n"
         "Content-Type: multipart/mixed; boundary=\"------------T1\"\n"
         "\n"
         "This is a multi-part message in MIME format.\n"
         "--------------T1\n"
         "Content-Type: multipart/related; boundary=\"------------T2\"\n"
         "\n"
         "--------------T2\n"
         "Content-Type: text/html; charset=UTF-8\n"
         "Content-Transfer-Encoding: 7bit\n"
         "\n"
         "<html><body><p>Hello</p><img moz-do-not-send=\"false\"\n"
         " src=\"cid:part1.Xy3Zb9Qc.Fq1Wv8Rt@example.org\" alt=\"\"></body></html>\n"
         "--------------T2\n"
         "Content-Type: image/png; name=\"logo.png\"\n"
         "Content-Disposition: inline; filename=\"logo.png\"\n"
         "Content-Id: <part1.Xy3Zb9Qc.Fq1Wv8Rt@example.org>\n"
         "Content-Transfer-Encoding: base64\n"
         "\n" +
         Base64Lines(Picture(2)) +
         "\n"
         "--------------T2--\n"
         "--------------T1\n"
         "Content-Type: application/pdf; name=\"report.pdf\"\n"
         "Content-Disposition: attachment; filename=\"report.pdf\"\n"
         "Content-Transfer-Encoding: base64\n"
         "\n" +
         kPdf + "\n--------------T1--\n\n";
}

// Gmail: mixed > (related > (alternative > (plain, HTML), image.png with <ii_...>), file
// with its own Content-ID <f_...>, which no HTML names).
std::string GmailMail() {
  return "From 1844347792267117879@xxx Mon Oct 02 15:57:07 +0000 2023\n"
         "Subject: Gmail\n"
         "Content-Type: multipart/mixed; boundary=\"0000000000001a\"\n"
         "\n"
         "--0000000000001a\n"
         "Content-Type: multipart/related; boundary=\"0000000000001b\"\n"
         "\n"
         "--0000000000001b\n"
         "Content-Type: multipart/alternative; boundary=\"0000000000001c\"\n"
         "\n"
         "--0000000000001c\n"
         "Content-Type: text/plain; charset=\"UTF-8\"\n"
         "\n"
         "Hello [image: logo.png]\n"
         "\n"
         "--0000000000001c\n"
         "Content-Type: text/html; charset=\"UTF-8\"\n"
         "Content-Transfer-Encoding: quoted-printable\n"
         "\n"
         "<div dir=3D\"ltr\">Hello <img src=3D\"cid:ii_lmkq0a1b1\" alt=3D\"logo.png\" width=\n"
         "=3D\"96\"></div>\n"
         "\n"
         "--0000000000001c--\n"
         "--0000000000001b\n"
         "Content-Type: image/png; name=\"logo.png\"\n"
         "Content-Disposition: inline; filename=\"logo.png\"\n"
         "Content-Transfer-Encoding: base64\n"
         "Content-ID: <ii_lmkq0a1b1>\n"
         "X-Attachment-Id: ii_lmkq0a1b1\n"
         "\n" +
         Base64Lines(Picture(3)) +
         "--0000000000001b--\n"
         "--0000000000001a\n"
         "Content-Type: application/pdf; name=\"report.pdf\"\n"
         "Content-Disposition: attachment; filename=\"report.pdf\"\n"
         "Content-Transfer-Encoding: base64\n"
         "Content-ID: <f_lmkq0a1b0>\n"
         "X-Attachment-Id: f_lmkq0a1b0\n"
         "\n" +
         kPdf + "--0000000000001a--\n\n";
}

// A mailing program that gives its pictures no Content-Disposition: the one the HTML names
// is kept by its Content-ID alone, the one it does not name goes, and so does a PDF marked
// inline (only images are shown inside the text).
std::string MailerMail() {
  return "From - Mon Oct 02 15:57:07 2023\n"
         "Subject: Newsletter\n"
         "Content-Type: multipart/related; boundary=\"R\"\n"
         "\n"
         "--R\n"
         "Content-Type: text/html\n"
         "\n"
         "<img src=\"CID:banner%40news\"><img src='cid:missing@news'>\n"
         "--R\n"
         "Content-Type: image/gif; name=\"banner.gif\"\n"
         "Content-ID: <banner@news>\n"
         "Content-Transfer-Encoding: base64\n"
         "\n" +
         Base64Lines(Picture(4)) +
         "--R\n"
         "Content-Type: image/gif; name=\"unused.gif\"\n"
         "Content-ID: <unused@news>\n"
         "Content-Transfer-Encoding: base64\n"
         "\n" +
         Base64Lines(Picture(5)) +
         "--R\n"
         "Content-Type: application/pdf; name=\"terms.pdf\"\n"
         "Content-Disposition: inline; filename=\"terms.pdf\"\n"
         "Content-Transfer-Encoding: base64\n"
         "\n" +
         kPdf + "--R--\n\n";
}

// An HTML text in base64, as mail programs write a text of many letters outside ASCII; its
// picture has no Content-Disposition, so only the cid: address inside the text keeps it.
std::string Base64HtmlMail() {
  return "From - Mon Oct 02 15:57:07 2023\n"
         "Subject: =?UTF-8?B?0J/RgNC40LLQtdGC?=\n"
         "Content-Type: multipart/mixed; boundary=\"M\"\n"
         "\n"
         "--M\n"
         "Content-Type: multipart/related; boundary=\"R\"; type=\"text/html\"\n"
         "\n"
         "--R\n"
         "Content-Type: text/html; charset=\"utf-8\"\n"
         "Content-Transfer-Encoding: base64\n"
         "\n" +
         Base64Lines(
             "<html><body><p>\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82</p>"
             "<img src=\"cid:image001.png@01D9F53A.8B1C2D30\"></body></html>\n") +
         "--R\n"
         "Content-Type: image/png; name=\"image001.png\"\n"
         "Content-ID: <image001.png@01D9F53A.8B1C2D30>\n"
         "Content-Transfer-Encoding: base64\n"
         "\n" +
         Base64Lines(Picture(6)) +
         "--R--\n"
         "--M\n"
         "Content-Type: application/pdf; name=\"report.pdf\"\n"
         "Content-Disposition: attachment; filename=\"report.pdf\"\n"
         "Content-Transfer-Encoding: base64\n"
         "\n" +
         kPdf + "--M--\n\n";
}

struct LayoutCase {
  const char* name;
  std::string (*mail)();
  std::set<std::string> kept;  // by attachment name
};

const LayoutCase kLayouts[] = {
    {"AppleMail", AppleMail, {"logo.png"}},
    {"Thunderbird", ThunderbirdMail, {"logo.png"}},
    {"Gmail", GmailMail, {"logo.png"}},
    {"MailerWithoutDispositions", MailerMail, {"banner.gif"}},
    {"HtmlInBase64", Base64HtmlMail, {"image001.png"}},
};

class BatchKeepInline : public ::testing::TestWithParam<LayoutCase> {};

std::vector<std::string> Names(const std::string& listOut) {
  std::vector<std::string> names;
  std::size_t start = listOut.find('\n') + 1;
  for (std::size_t lf; (lf = listOut.find('\n', start)) != std::string::npos; start = lf + 1) {
    std::string row = listOut.substr(start, lf - start);
    for (int field = 0; field < 5; ++field) row = row.substr(row.find('\t') + 1);
    names.push_back(row.substr(0, row.find('\t')));
  }
  return names;
}

// The pictures stay exactly as they were and everything else attached goes: the new file is
// that of keeping the pictures and deleting the rest by hand, with CR LF line ends too.
TEST_P(BatchKeepInline, KeepsThePicturesInTheTextAndRemovesTheFiles) {
  const LayoutCase& c = GetParam();
  for (const bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CR LF" : "LF");
    ScratchDir dir;
    const std::string mail = crlf ? Crlf(c.mail()) : c.mail();
    WriteFile(dir.Path("m.mbox"), mail);
    const ToolResult all = RunToolOn("m.mbox", {"--list", "m.mbox"}, dir);
    ASSERT_EQ(all.exitCode, 0) << all.err;
    const std::vector<std::string> stops = Names(all.out);
    std::string decisions;
    std::vector<std::string> removed;
    for (const std::string& name : stops) {
      const bool keep = c.kept.count(name) != 0;
      decisions += keep ? "keep\n" : "delete\n";
      if (!keep) removed.push_back(name);
    }
    ASSERT_EQ(stops.size(), removed.size() + c.kept.size()) << all.out;

    const ToolResult listed = RunToolOn("m.mbox", {"--list", "--keep-inline", "m.mbox"}, dir);
    EXPECT_EQ(Names(listed.out), removed);
    const ToolResult run = RunToolOn("m.mbox", {"--delete", "--keep-inline", "m.mbox"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string kept = ReadFile(dir.Path("m.new"));
    WriteFile(dir.Path("decisions"), decisions);
    const ToolResult planned = RunToolOn("m.mbox", {"--decisions", "decisions", "m.mbox"}, dir);
    ASSERT_EQ(planned.exitCode, 0) << planned.err;
    EXPECT_TRUE(SameBytes(kept, ReadFile(dir.Path("m.new"))));
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, BatchKeepInline, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::testing
