// A winmail.dat in a run: offered as the files it holds, kept byte for byte, and written anew
// as plain MIME with its text once a file is removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "child_tnef_reader.h"
#include "named_rows.h"
#include "tnef_mail.h"

namespace vantrel {
namespace {

using testing::Base64Of76;
using testing::Crlf;
using testing::Decision;
using testing::DecodedPart;
using testing::Delete;
using testing::DetachAs;
using testing::Fixture;
using testing::Keep;
using testing::LfOnly;
using testing::Listing;
using testing::MailWithWinmailDat;
using testing::MessageThatIsWinmailDat;
using testing::RowName;
using testing::WalkRun;

// A run that reads winmail.dat.
struct TnefRun : WalkRun {
  // The reader has to be in the options before the run starts; a plain WalkRun has none and takes
  // a winmail.dat as one file.
  TnefRun() { state.Options.TnefFiles = tnef::MakeTnefReader(); }
  // The names in the order the run stopped at them, the winmail.dat before the files it holds.
  std::vector<std::string> Offered() const {
    std::vector<std::string> names;
    for (const auto& stop : stops) names.push_back(stop.name);
    return names;
  }
};

struct OfferRow {
  const char* name;
  const char* fixture;
  // Empty when the run does not stop at all, as for an appointment or a winmail.dat without files.
  std::vector<std::string> offered;
};

const OfferRow kOfferRows[] = {
    {"TwoFiles", "two-files.tnef", {"winmail.dat", "AUTHORS", "README"}},
    {"RtfText", "long-filename.tnef", {"winmail.dat", "allproductsmar2000.dat"}},
    {"FourFiles",
     "missing-filenames.tnef",
     {"winmail.dat", "generpts.src", "TechlibDEC99.doc", "TechlibDEC99-JAN00.doc",
      "TechlibNOV99.doc"}},
    {"HtmlText", "unicode-mapi-attr.tnef", {"winmail.dat", "example.dat"}},
    // Refused by libytnef: one file, as without a reader.
    {"Refused", "data-before-name.tnef", {"winmail.dat"}},
    // Passed through untouched, never offered.
    {"Appointment", "triples.tnef", {}},
    {"NoFile", "body.tnef", {}},
};

class OffersWinmailDat : public ::testing::TestWithParam<OfferRow> {};

TEST_P(OffersWinmailDat, ItsFilesAndKeptEverywhereItStaysByteForByte) {
  const OfferRow& row = GetParam();
  // Each fixture goes through twice: as the second part of a multipart with LF line ends, and as
  // the whole body of a message with CR LF.
  for (const std::string& mail : {MailWithWinmailDat(Fixture(row.fixture)),
                                  Crlf(MessageThatIsWinmailDat(Fixture(row.fixture)))}) {
    TnefRun run;
    // No decisions are given, so everything offered is kept, and the mail has to come out as it
    // went in, the base64 included.
    EXPECT_EQ(run.Run(mail), mail);
    EXPECT_EQ(run.Offered(), row.offered);
  }
}

INSTANTIATE_TEST_SUITE_P(Tnef, OffersWinmailDat, ::testing::ValuesIn(kOfferRows), RowName());

TEST(TnefPart, FilesAreOfferedWithTheirSizesAndAsWalkedInto) {
  TnefRun run;
  run.Start(MailWithWinmailDat(Fixture("missing-filenames.tnef")));
  // Until the winmail.dat is decided on, the files inside are not offered.
  ASSERT_EQ(run.Offered(), std::vector<std::string>{"winmail.dat"});
  EXPECT_TRUE(run.listener.attachment.holdsFiles);
  EXPECT_TRUE(run.listener.attachment.IsWalkedInto());
  // Keeping the winmail.dat is what leads into it: the next stop is its first file.
  ASSERT_TRUE(run.Decide(Keep()));
  const AttachmentFound& file = run.listener.attachment;
  EXPECT_EQ(file.name, "generpts.src");
  EXPECT_EQ(file.extension, "src");
  // Sizes are in thousands of bytes, rounded up: 61210 gives 62. In base64 that is 81616
  // characters in 1074 lines, with the LFs 82690 bytes, which gives 83.
  EXPECT_EQ(file.fileSizeKB, 62);  // 61210 bytes
  EXPECT_EQ(file.mailSizeKB, 83);  // in base64
  EXPECT_FALSE(file.holdsFiles);
  EXPECT_TRUE(file.canDetach);
}

// The winmail.dat's part as it is written once a file is removed: a multipart of its own.
std::string Rewritten(const std::string& kept) {
  // Held with the two dashes of a delimiter line in front; the header below names the boundary
  // without them.
  const std::string boundary = "--=_vantrel-tnef-1-1.2";
  // The kept file is encoded again as a part of its own with headers made for it. The removed one
  // is left as an entry in the list that ends the multipart.
  return "--B\n"
         "Content-Type: multipart/mixed;\n"
         " boundary=\"=_vantrel-tnef-1-1.2\"\n"
         "\n" +
         boundary +
         "\n"
         "Content-Type: application/octet-stream;\n"
         " name=\"AUTHORS\"\n"
         "Content-Transfer-Encoding: base64\n"
         "Content-Disposition: attachment;\n"
         " filename=\"AUTHORS\"\n"
         "\n" +
         Base64Of76(kept) + Listing(boundary + "\n", {"README\" was deleted"}) + boundary + "--\n";
}

TEST(TnefPart, RemovingAFileWritesThePartAsPlainMime) {
  const std::string tnef = Fixture("two-files.tnef");
  const std::string mail = MailWithWinmailDat(tnef);
  // What stands before the winmail.dat's part stays as it is, so the test can expect the complete
  // mail and not just pieces of it.
  const std::string head = mail.substr(0, mail.find("--B\nContent-Type: application/ms-tnef"));
  const std::string expected = head + Rewritten(Fixture("two-files/AUTHORS")) + "--B--\n";
  // The lines written anew have to take the line ends of the mail around them, so expected text
  // and input are turned to CR LF together.
  for (const bool crlf : {false, true}) {
    TnefRun run;
    // One decision for each stop, in order: the winmail.dat is kept and so walked into, AUTHORS is
    // kept, README is deleted.
    EXPECT_EQ(run.Run(crlf ? Crlf(mail) : mail, {Keep(), Keep(), Delete()}),
              crlf ? Crlf(expected) : expected);
    EXPECT_EQ(run.listener.decisions.size(), 3u);
  }
}

TEST(TnefPart, ItsMultipartsBoundaryIsNoneOfTheMultipartsAroundIt) {
  struct Row {
    const char* outer;
    const char* boundary;
  };
  // A line counts as a delimiter by how it begins, so with "=" as the outer boundary the line
  // "--=_vantrel-tnef-1-1.2" would end the outer part. The first three outer boundaries are equal
  // to that name or begin it, and a name starting with A is taken; the outer "A" does not clash
  // with it, so the usual name stays.
  const Row rows[] = {
      {"=_vantrel-tnef-1-1.2", "A_vantrel-tnef-1-1-1.2"},
      {"=", "A_vantrel-tnef-1-1-1.2"},
      {"=_vantrel", "A_vantrel-tnef-1-1-1.2"},
      {"A", "=_vantrel-tnef-1-1.2"},
  };
  for (const Row& row : rows) {
    std::string mail = MailWithWinmailDat(Fixture("two-files.tnef"));
    std::string outer = row.outer;
    // Ends because no outer boundary in the table starts with B, which would make a new match. The
    // base64 is not touched, as it holds no dashes.
    for (std::size_t at; (at = mail.find("--B")) != std::string::npos;)
      mail.replace(at, 3, "--" + outer);
    // The header names the boundary without dashes, so the loop above passes it by; 12 is the
    // length of boundary="B" with its quotes.
    mail.replace(mail.find("boundary=\"B\""), 12, "boundary=\"" + outer + "\"");
    TnefRun run;
    const std::string out = run.Run(mail, {Keep(), Keep(), Delete()});
    // The header, the blank line and the first delimiter are looked for in one piece, so both
    // places must use the same boundary.
    EXPECT_NE(
        out.find(" boundary=\"" + std::string(row.boundary) + "\"\n\n--" + row.boundary + "\n"),
        std::string::npos)
        << out;
  }
}

TEST(TnefPart, TheMessagesTextIsKeptWhenItsFilesAreRemoved) {
  {
    TnefRun run;
    // The winmail.dat is walked into and the one file in it deleted, which leaves the text as the
    // sole thing worth keeping.
    const std::string out =
        run.Run(MailWithWinmailDat(Fixture("unicode-mapi-attr.tnef")), {Keep(), Delete()});
    const std::string html = DecodedPart(out, "Content-Type: text/html; charset=\"us-ascii\"");
    EXPECT_EQ(LfOnly(html), Fixture("unicode-mapi-attr/message.html"));
    EXPECT_NE(out.find("Attachment \"example.dat\" was deleted"), std::string::npos);
    // With the text in a part of its own, nothing of the old winmail.dat may remain, not even its
    // type.
    EXPECT_EQ(out.find("application/ms-tnef"), std::string::npos);
  }
  {
    TnefRun run;
    const std::string out =
        run.Run(MailWithWinmailDat(Fixture("long-filename.tnef")), {Keep(), Delete()});
    // The LF in the search makes sure that no charset or other parameter follows the type.
    const std::string rtf = DecodedPart(out, "Content-Type: text/rtf\n");
    EXPECT_EQ(rtf.substr(0, 6), "{\\rtf1");
    EXPECT_NE(rtf.find("msimpson@numega.com"), std::string::npos);
  }
}

TEST(TnefPart, AMessageThatIsAWinmailDatBecomesAMultipart) {
  TnefRun run;
  // Five stops: the winmail.dat and generpts.src are kept, the three .doc files deleted.
  const std::string out = run.Run(Crlf(MessageThatIsWinmailDat(Fixture("missing-filenames.tnef"))),
                                  {Keep(), Keep(), Delete(), Delete(), Delete()});
  const std::string lf = LfOnly(out);
  // The multipart's type takes the place of the old one in the message's own header. The base64
  // encoding line goes with it, as it no longer holds for the body, while X-After, which came
  // behind it, stays.
  EXPECT_EQ(lf.substr(0, lf.find("\n--=_")),
            "From - Mon Jan 12 10:00:00 2004\n"
            "Subject: from Exchange\n"
            "MIME-Version: 1.0\n"
            "Content-Type: multipart/mixed;\n"
            " boundary=\"=_vantrel-tnef-1-1\"\n"
            "X-After: the type\n");
  // The winmail.dat is read again apart from the run, to have its text and its first file to
  // compare with.
  const TnefReading read = tnef::MakeTnefReader()->Read(Fixture("missing-filenames.tnef"));
  ASSERT_TRUE(read.Contents);
  EXPECT_EQ(DecodedPart(lf, "Content-Type: text/rtf\n"), read.Contents->Body);
  EXPECT_EQ(DecodedPart(lf, " filename=\"generpts.src\""), read.Contents->Files[0].Data);
  // The three files share one list, which comes last, right before the closing delimiter.
  EXPECT_NE(lf.find("Attachment \"TechlibDEC99.doc\" was deleted\n"
                    "Attachment \"TechlibDEC99-JAN00.doc\" was deleted\n"
                    "Attachment \"TechlibNOV99.doc\" was deleted\n\n"
                    "--=_vantrel-tnef-1-1--\n\n"),
            std::string::npos);
  // LfOnly drops one byte for each CR LF, so adding the LFs gives the old size back: "a\r\nb\r\n"
  // has 6 bytes, and without the CRs 4 and 2 LFs. An LF that had no CR would make the sum too
  // large.
  EXPECT_EQ(lf.size() + static_cast<std::size_t>(std::count(lf.begin(), lf.end(), '\n')),
            out.size())
      << "every line ends in CR LF";
}

TEST(TnefPart, DetachedFilesAreTheFilesInsideUnderTheirNames) {
  TnefRun run;
  // Both files are detached, so no file is left in the mail, just the list that tells where they
  // went.
  const std::string out = run.Run(MailWithWinmailDat(Fixture("two-files.tnef")),
                                  {Keep(), DetachAs("AUTHORS"), DetachAs("README")});
  EXPECT_EQ(run.Saved("AUTHORS"), Fixture("two-files/AUTHORS"));
  EXPECT_EQ(run.Saved("README"), Fixture("two-files/README"));
  EXPECT_NE(out.find("Attachment \"AUTHORS\" was saved in: " + run.Folder() +
                     " and removed from mail\n"
                     "Attachment \"README\" was saved in: " +
                     run.Folder() + " and removed from mail\n"),
            std::string::npos)
      << out;

  // A binary file further back, after one that was kept: it must be saved with its own bytes and
  // not those of the file before it.
  TnefRun doc;
  doc.Run(MailWithWinmailDat(Fixture("missing-filenames.tnef")),
          {Keep(), Keep(), DetachAs("TechlibDEC99.doc")});
  EXPECT_EQ(doc.Saved("TechlibDEC99.doc"), Fixture("missing-filenames/TechlibDEC99.doc"));
}

TEST(TnefPart, ThunderbirdsPartsTakeTheRemovedFilesPlaces) {
  TnefRun run;
  run.state.Options.Placeholders = PlaceholderStyle::Thunderbird;
  // A set date, so that the placeholder's text can be compared word for word.
  run.state.Options.PlaceholderDate = "Mon Jan 12 10:00:00 2004";
  const std::string out =
      run.Run(MailWithWinmailDat(Fixture("two-files.tnef")), {Keep(), Delete(), Keep()});
  const std::string boundary = "--=_vantrel-tnef-1-1.2";
  // The placeholder stands where AUTHORS was, directly before README. The headers it quotes are
  // those the file would have had as a part of the rewritten mail, since inside the winmail.dat it
  // had no MIME headers.
  EXPECT_NE(out.find(boundary +
                     "\n"
                     "Content-Type: text/x-moz-deleted; name=\"Deleted: AUTHORS\"\n"
                     "Content-Transfer-Encoding: 8bit\n"
                     "Content-Disposition: inline; filename=\"Deleted: AUTHORS\"\n"
                     "X-Mozilla-Altered: AttachmentDeleted; date=\"Mon Jan 12 10:00:00 2004\"\n"
                     "\n"
                     "You deleted an attachment from this message. The original MIME headers for "
                     "the attachment were:\n"
                     "Content-Type: application/octet-stream;\n"
                     " name=\"AUTHORS\"\n"
                     "Content-Transfer-Encoding: base64\n"
                     "Content-Disposition: attachment;\n"
                     " filename=\"AUTHORS\"\n"
                     "\n"
                     "\n" +
                     boundary + "\nContent-Type: application/octet-stream;\n name=\"README\"\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(DecodedPart(out, " filename=\"README\"\n\n"), Fixture("two-files/README"));
  // In this style the placeholder alone tells of the removal, without a list besides.
  EXPECT_EQ(out.find("RemovedAttachments.txt"), std::string::npos);
}

TEST(TnefPart, OneThatCannotBeReadIsToldAndOfferedWhole) {
  TnefRun run;
  const std::string mail = MailWithWinmailDat(Fixture("data-before-name.tnef"));
  // There is one stop, as nothing inside can be offered, so a single decision deletes the whole
  // winmail.dat.
  const std::string out = run.Run(mail, {Delete()});
  ASSERT_EQ(run.listener.notices.size(), 1u);
  const Notice& notice = run.listener.notices[0];
  EXPECT_EQ(notice.kind, NoticeKind::TnefNotRead);
  EXPECT_EQ(notice.caption, "winmail.dat not read");
  // The reader's Problem is set into the sentence after the colon, which is why it starts small
  // and carries no full stop.
  EXPECT_EQ(notice.text,
            "The files inside the attachment \"winmail.dat\" cannot be read: its data ends too "
            "early.\n\nIt is offered as one file.");
  EXPECT_FALSE(run.listener.attachments[0].holdsFiles);
  const std::string head = mail.substr(0, mail.find("--B\nContent-Type: application/ms-tnef"));
  EXPECT_EQ(out, head + Listing("--B\n", {"winmail.dat\" was deleted"}) + "--B--\n");
  // The notice is no error: the run goes on to its end.
  EXPECT_EQ(run.state.Outcome, RunOutcome::Completed);
}

TEST(TnefPart, WithoutAReaderAWinmailDatIsOneFile) {
  WalkRun run;
  const std::string mail = MailWithWinmailDat(Fixture("two-files.tnef"));
  run.Run(mail, {DetachAs("winmail.dat")});
  ASSERT_EQ(run.stops.size(), 1u);
  EXPECT_FALSE(run.listener.attachments[0].holdsFiles);
  // The saved file is the decoded attachment, so it equals the fixture byte for byte.
  EXPECT_EQ(run.Saved("winmail.dat"), Fixture("two-files.tnef"));
}

TEST(TnefPart, DetachingTheWinmailDatTakesItWhole) {
  TnefRun run;
  const std::string mail = MailWithWinmailDat(Fixture("two-files.tnef"));
  const std::string out = run.Run(mail, {DetachAs("winmail.dat")});
  // Detached at its own stop, the winmail.dat is not walked into: AUTHORS and README are not
  // offered, though this run has a reader.
  EXPECT_EQ(run.stops.size(), 1u);
  EXPECT_EQ(run.Saved("winmail.dat"), Fixture("two-files.tnef"));
  EXPECT_NE(out.find("Attachment \"winmail.dat\" was saved in: "), std::string::npos);
}

// The corpus's Outlook mail: one winmail.dat holding only the text (passed through, never
// offered), one that libytnef refuses (told, offered whole).
TEST(TnefPart, TheCorpusOutlookMail) {
  namespace fs = std::filesystem;
  const fs::path corpus = fs::path(VANTREL_CORPUS_DIR) / "mimekit" / "tnef";
  // The corpus is optional; without its folder the test is skipped and does not fail.
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  // Put in front of each .eml to give the line that a message in a mailbox begins with.
  const std::string separator = "From - Mon Jan 12 10:00:00 2004\n";
  {
    TnefRun run;
    const std::string mail = separator + testing::ReadFile((corpus / "ukr.eml").string());
    // The Delete stands ready but is not used: with no file to offer there is no stop, and the
    // mail comes out unchanged.
    EXPECT_EQ(run.Run(mail, {Delete()}), mail);
    EXPECT_TRUE(run.stops.empty());
    EXPECT_TRUE(run.listener.notices.empty());
  }
  {
    TnefRun run;
    const std::string mail = separator + testing::ReadFile((corpus / "rich-text.eml").string());
    // Kept, the unreadable winmail.dat comes through byte for byte; the notice is the one sign of
    // the trouble.
    EXPECT_EQ(run.Run(mail), mail);
    EXPECT_EQ(run.Offered(), std::vector<std::string>{"winmail.dat"});
    ASSERT_EQ(run.listener.notices.size(), 1u);
    EXPECT_EQ(run.listener.notices[0].kind, NoticeKind::TnefNotRead);
  }
}

}  // namespace
}  // namespace vantrel
