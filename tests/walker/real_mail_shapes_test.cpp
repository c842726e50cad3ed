// Shapes of real mail from other mail programs' test suites that the walk must read as mail
// readers do: separator look-alikes, other separator and first-line forms, S/MIME blocks,
// named forwarded mails and untitled files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "save_name.h"
#include "walk_run.h"

namespace vantrel {
namespace {

using testing::Crlf;
using testing::Delete;
using testing::DetachAs;
using testing::Keep;
using testing::Listing;
using testing::WalkRun;

constexpr const char* kNext = "From - Tue Jan 13 10:00:00 2004\nSubject: next\n\nnext body\n";

std::string Mixed(const std::string& separator, const std::string& parts) {
  return separator +
         "From: Ann <ann@example.org>\nSubject: shapes\nMIME-Version: 1.0\n"
         "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
         "Content-Type: text/plain\n\ntext\n" +
         parts + "--b--\n\n";
}

// Under Keep a file without expunged messages comes back byte for byte, whatever its bodies
// hold: lines that look like separators in another letter case or without a date are text.
TEST(RealMailShapes, SeparatorLookAlikesInBodiesAreText) {
  const std::string lookAlikes[] = {
      "from - Wed Jun  2 21:49:08 1998\nX-Mozilla-Status: 0009\n",
      "FROM - Wed Jun  2 21:49:08 1998\nX-Mozilla-Status: 0009\n",
      "From mike@nowhere.com\nX-Mozilla-Status: 0009\n",
      "From - the meeting at 10:00 in Jan\nX-Mozilla-Status: 0009\n",
      ">From - Wed Jun  2 21:49:08 1998\n",
  };
  for (const std::string& body : lookAlikes) {
    for (const bool crlf : {false, true}) {
      SCOPED_TRACE(body);
      const std::string one = "From - Mon Jan 12 10:00:00 2004\nSubject: one\n\n" + body + "\n";
      const std::string mail = crlf ? Crlf(one + kNext) : one + kNext;
      WalkRun run;
      EXPECT_EQ(run.Run(mail), mail);
      EXPECT_EQ(run.state.MailsProcessed, 2);
    }
  }
}

// Thunderbird's own test files have "From - " with the day before the month; such a line
// begins a message, so its expunged mark is seen.
TEST(RealMailShapes, ThunderbirdsOtherDateFormSeparatesMessages) {
  const std::string first = "From - Sun 24 Jan 2016 21:57:32\nSubject: kept\n\nstays\n\n";
  const std::string expunged =
      "From - Mon 25 Jan 2016 08:00:01\nX-Mozilla-Status: 0009\nSubject: gone\n\nleft out\n\n";
  const std::string numeric = "From - 2016-01-26 09:30:00\nSubject: numeric\n\nstays too\n";
  WalkRun run;
  EXPECT_EQ(run.Run(Crlf(first + expunged + numeric)), Crlf(first + numeric));
  EXPECT_EQ(run.state.MailsProcessed, 3);
}

// A mail file begins with its first message, whatever date its "From " line has.
TEST(RealMailShapes, FirstLineOpensTheFileWithOrWithoutADate) {
  const std::string firstLines[] = {
      "From mike@nowhere.com\n",
      "From 0@xxx 2014-12-12 22:59:42 +0000\n",
      "From MAILER-DAEMON Sun Aug  7 11:40:37 20220 extra info\n",
      "From - Sun 24 Jan 2016 21:57:32\n",
  };
  for (const std::string& line : firstLines) {
    SCOPED_TRACE(line);
    const std::string mail = line + "From: x@example.org\nSubject: first\n\nbody\n\n" + kNext;
    WalkRun kept;
    EXPECT_EQ(kept.Run(mail), mail);
    EXPECT_EQ(kept.state.MailsProcessed, 2);
    // The first line opens the first message: its own expunged mark counts.
    WalkRun expunged;
    EXPECT_EQ(expunged.Run(line + "X-Mozilla-Status: 0009\n\ngone\n\n" + kNext), kNext);
  }
}

constexpr const char* kSmimeHeader =
    "Content-Type: application/pkcs7-mime; name=\"smime.p7m\"; smime-type=enveloped-data\n"
    "Content-Transfer-Encoding: base64\n"
    "Content-Disposition: attachment; filename=\"smime.p7m\"\n"
    "Content-Description: S/MIME Encrypted Message\n\n"
    "MIAGCSqGSIb3DQEHA6CAMIACAQAxggFAMIIBPAIBADCBpDCBnjELMAkGA1UEBhMCVVMx\n"
    "EzARBgNVBAgTCkNhbGlmb3JuaWExFjAUBgNVBAcTDVNhbiBGcmFuY2lzY28xDTALBgNV\n";

// An S/MIME block is the whole message sealed: removing it would lose the mail.
TEST(RealMailShapes, SmimeBlocksPassThroughSealedAtAnyDepth) {
  const std::string topLevel =
      "From - Mon Jan 12 10:00:00 2004\nFrom: a@example.org\n"
      "Subject: sealed\nMIME-Version: 1.0\n" +
      std::string(kSmimeHeader) + "\n";
  const std::string xSmime =
      "From - Mon Jan 12 10:00:00 2004\nSubject: old name\n"
      "Content-Type: application/x-pkcs7-mime; smime-type=signed-data; name=smime.p7m\n"
      "Content-Transfer-Encoding: base64\n\nMIAGCSqGSIb3DQEHAqCAMIACAQExCzAJBgUrDgMCGgUA\n\n";
  const std::string forwarded = Mixed("From - Mon Jan 12 10:00:00 2004\n",
                                      "--b\nContent-Type: message/rfc822\n\n"
                                      "From: b@example.org\nSubject: inner\n" +
                                          std::string(kSmimeHeader));
  const std::string inPart =
      Mixed("From - Mon Jan 12 10:00:00 2004\n", "--b\n" + std::string(kSmimeHeader));
  for (const std::string& mail : {topLevel, xSmime, forwarded, inPart}) {
    SCOPED_TRACE(mail);
    WalkRun run;
    EXPECT_EQ(run.Run(Crlf(mail + kNext), std::vector<testing::Decision>(4, Delete())),
              Crlf(mail + kNext));
    EXPECT_TRUE(run.stops.empty());
    EXPECT_EQ(run.state.SignedMessagesWithNamedParts, 1);
  }
}

const std::string kForwardedMail =
    "From: Carl <carl@example.org>\n"
    "Subject: demo\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"in\"\n"
    "\n"
    "--in\n"
    "Content-Type: text/plain\n"
    "\n"
    "inner text\n"
    "--in\n"
    "Content-Type: application/zip; name=\"z.zip\"\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "UEsDBA==\n"
    "--in--\n";

std::string WithForwardedMail(const std::string& partHeader) {
  return Mixed("From - Mon Jan 12 10:00:00 2004\n", "--b\n" + partHeader + "\n" + kForwardedMail);
}

// A forwarded mail with a file name is a file: detached as it stands, deleted with all it
// holds, or kept and walked, its own files offered.
TEST(RealMailShapes, NamedForwardedMailIsOfferedAsAFile) {
  const std::string header =
      "Content-Type: message/rfc822; name=\"demo.eml\"\n"
      "Content-Disposition: attachment; filename=\"demo.eml\"\n";
  const std::string mail = WithForwardedMail(header) + kNext;
  const std::string before = Mixed("From - Mon Jan 12 10:00:00 2004\n", "");
  const std::string head = before.substr(0, before.size() - std::string("--b--\n\n").size());
  {
    WalkRun run;
    const std::string out = run.Run(Crlf(mail), {DetachAs("demo.eml")});
    ASSERT_EQ(run.stops.size(), 1u);
    EXPECT_EQ(run.stops[0].name, "demo.eml");
    EXPECT_EQ(ProposedSaveName(run.stops.at(0).saveName), "demo.eml");
    // The line end before the closing delimiter belongs to the delimiter.
    const std::string saved = Crlf(kForwardedMail);
    EXPECT_EQ(run.Saved("demo.eml"), saved.substr(0, saved.size() - 2));
    EXPECT_EQ(out, Crlf(head +
                        Listing("--b\n", {"demo.eml\" was saved in: " + run.Folder() +
                                          " and removed from mail"}) +
                        "--b--\n\n" + kNext));
  }
  {
    WalkRun run;
    EXPECT_EQ(run.Run(Crlf(mail), {Delete()}),
              Crlf(head + Listing("--b\n", {"demo.eml\" was deleted"}) + "--b--\n\n" + kNext));
    EXPECT_EQ(run.stops.size(), 1u);
  }
  {
    WalkRun run;
    const std::string out = run.Run(Crlf(mail), {Keep(), Delete()});
    ASSERT_EQ(run.stops.size(), 2u);
    EXPECT_EQ(run.stops[1].name, "z.zip");
    EXPECT_TRUE(run.stops[1].inForwardedMail);
    const std::string inner =
        kForwardedMail.substr(0, kForwardedMail.find("--in\nContent-Type: a"));
    EXPECT_EQ(out, Crlf(head + "--b\n" + header + "\n" + inner +
                        Listing("--in\n", {"z.zip\" was deleted"}) + "--in--\n--b--\n\n" + kNext));
  }
}

// The name may come from either header; a forwarded mail in base64 is saved decoded.
TEST(RealMailShapes, ForwardedMailNamesAndEncodings) {
  {
    WalkRun run;
    run.Run(Crlf(WithForwardedMail("Content-Type: message/rfc822; name=\"typed.eml\"\n")));
    ASSERT_FALSE(run.stops.empty());
    EXPECT_EQ(run.stops[0].name, "typed.eml");
  }
  {
    WalkRun run;
    const std::string mail = Mixed("From - Mon Jan 12 10:00:00 2004\n",
                                   "--b\nContent-Type: message/rfc822\n"
                                   "Content-Transfer-Encoding: base64\n"
                                   "Content-Disposition: attachment; filename=\"b64.eml\"\n\n"
                                   "U3ViamVjdDogaGkKCmJvZHkK\n");
    run.Run(Crlf(mail), {DetachAs("b64.eml")});
    ASSERT_EQ(run.stops.size(), 1u);
    EXPECT_EQ(run.Saved("b64.eml"), "Subject: hi\n\nbody\n");
  }
  {
    // Without a name a forwarded mail is walked, not offered.
    WalkRun run;
    const std::string mail = WithForwardedMail("Content-Type: message/rfc822\n");
    EXPECT_EQ(run.Run(Crlf(mail)), Crlf(mail));
    ASSERT_EQ(run.stops.size(), 1u);
    EXPECT_EQ(run.stops[0].name, "z.zip");
  }
}

struct UntitledCase {
  const char* layout;
  std::string mail;
  std::vector<std::string> offered;  // the names shown
  std::vector<std::string> saveAs;   // the names the save dialog proposes
};

std::string Part(const std::string& delimiter, const std::string& header,
                 const std::string& body = "JVBERi0xLjQK\n") {
  return delimiter + "\n" + header + "\n" + body;
}

// Files without a name, as mail readers list them ("Part 1.2"), with an extension from the
// type for the saved file; the message's own text and pictures stay.
TEST(RealMailShapes, UntitledFilesAreOfferedByTheirPlace) {
  const std::string sep = "From - Mon Jan 12 10:00:00 2004\n";
  const std::string base64 = "Content-Transfer-Encoding: base64\n";
  const std::vector<UntitledCase> cases = {
      {"Thunderbird: attachment disposition without a file name",
       Mixed(sep, Part("--b", "Content-Type: application/pdf\n" + base64 +
                                  "Content-Disposition: attachment\n")),
       {"Part 1.2"},
       {"Part 1.2.pdf"}},
      {"Outlook: empty names after a text and HTML body",
       sep +
           "Subject: x\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
           "Content-Type: multipart/alternative; boundary=\"a\"\n\n" +
           Part("--a", "Content-Type: text/plain\n", "text\n") +
           Part("--a", "Content-Type: text/html\n", "<p>text</p>\n") + "--a--\n\n" +
           Part("--b", "Content-Type: application/pdf; name=\"\"\n" + base64 +
                           "Content-Disposition: attachment; filename=\"\"\n") +
           "--b--\n\n",
       {"Part 1.2"},
       {"Part 1.2.pdf"}},
      {"Apple Mail: inline file without a name in a mixed body",
       Mixed(sep,
             Part("--b", "Content-Disposition: inline\nContent-Type: application/pdf\n" + base64) +
                 Part("--b", "Content-Type: image/png\n" + base64, "iVBORw0KGgo=\n")),
       {"Part 1.2", "Part 1.3"},
       {"Part 1.2.pdf", "Part 1.3.png"}},
      {"an unknown type keeps its name without extension",
       Mixed(sep, Part("--b", "Content-Type: application/x-unknown\n" + base64)),
       {"Part 1.2"},
       {"Part 1.2"}},
      {"a nested multipart numbers its parts below its own",
       Mixed(sep, "--b\nContent-Type: multipart/mixed; boundary=\"n\"\n\n" +
                      Part("--n", "Content-Type: text/plain\n", "t\n") +
                      Part("--n", "Content-Type: application/zip\n" + base64) + "--n--\n"),
       {"Part 1.2.2"},
       {"Part 1.2.2.zip"}},
      {"pictures of a related HTML body and unnamed text stay",
       sep +
           "Subject: x\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
           "Content-Type: multipart/related; boundary=\"r\"\n\n" +
           Part("--r", "Content-Type: text/html\n", "<img src=\"cid:logo\">\n") +
           Part("--r", "Content-Type: image/png\nContent-ID: <logo>\n" + base64, "iVBO\n") +
           "--r--\n\n" + Part("--b", "Content-Type: text/plain\n", "more text\n") +
           Part("--b", "Content-Type: text/x-vcard\n", "BEGIN:VCARD\n") + "--b--\n\n",
       {},
       {}},
  };
  for (const UntitledCase& c : cases) {
    SCOPED_TRACE(c.layout);
    WalkRun keep;
    EXPECT_EQ(keep.Run(Crlf(c.mail)), Crlf(c.mail));
    std::vector<std::string> names;
    for (const auto& stop : keep.stops) names.push_back(stop.name);
    EXPECT_EQ(names, c.offered);

    std::vector<testing::Decision> detach;
    for (std::size_t i = 0; i < c.saveAs.size(); ++i) detach.push_back(DetachAs(c.saveAs[i]));
    WalkRun run;
    const std::string out = run.Run(Crlf(c.mail), detach);
    std::vector<std::string> proposed;
    for (const auto& stop : run.stops) proposed.push_back(ProposedSaveName(stop.saveName));
    EXPECT_EQ(proposed, c.saveAs);
    for (std::size_t i = 0; i < c.offered.size(); ++i) {
      EXPECT_NE(out.find("Attachment \"" + c.offered[i] + "\" was saved in: "), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace vantrel
