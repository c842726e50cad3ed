// The message walk: what reaches the new file, message by message and part by part.
#include <gtest/gtest.h>

#include "named_rows.h"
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

// Lines in these mail pieces end with \n alone, and most tests turn them into CRLF with Crlf().
// The blank line ends the header block, so the sentence after it is preamble, outside any part.
// The status 0001 lacks the flag 0x0008, so this message is never left out.
constexpr const char* kHeader =
    "From - Mon Jan 12 10:00:00 2004\n"
    "X-Mozilla-Status: 0001\n"
    "From: Ann <ann@example.org>\n"
    "To: bob@example.org\n"
    "Subject: Report\n"
    "Date: Mon, 12 Jan 2004 10:00:00 +0000\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"XYZ\"\n"
    "\n"
    "This is a multi-part message in MIME format.\n";

// A part without a name or a disposition: the walk passes it through and makes no stop for it.
constexpr const char* kTextPart =
    "--XYZ\n"
    "Content-Type: text/plain; charset=us-ascii\n"
    "Content-Transfer-Encoding: 7bit\n"
    "\n"
    "Hello there.\n"
    "\n";

constexpr const char* kPdfPart =
    "--XYZ\n"
    "Content-Type: application/pdf; name=\"a.pdf\"\n"
    "Content-Transfer-Encoding: base64\n"
    "Content-Disposition: attachment; filename=\"a.pdf\"\n"
    "\n"
    "JVBERi0xLjQK\n";

// Has no Content-Disposition: the name in the Content-Type alone is enough for the part to be
// offered.
constexpr const char* kJpgPart =
    "--XYZ\n"
    "Content-Type: image/jpeg; name=\"b.jpg\"\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "/9j/4AAQ\n";

// Neither multipart nor named, so it adds a message to the count but no stop. It follows other
// mail to show that the walk finds its way back to a separator.
constexpr const char* kNextMessage =
    "From - Tue Jan 13 10:00:00 2004\n"
    "Subject: plain\n"
    "\n"
    "just text\n";

TEST(Walker, RemovedAttachmentsPartTakesTheirPlaceByteForByte) {
  WalkRun run;
  const std::string mail =
      std::string(kHeader) + kTextPart + kPdfPart + kJpgPart + "--XYZ--\n\n" + kNextMessage;
  // The decisions are used up in the order of the stops: a.pdf is deleted, b.jpg is saved. The
  // text part takes none.
  const std::string out = run.Run(Crlf(mail), {Delete(), DetachAs("b.jpg")});

  // The two removed parts leave no delimiter lines behind. One listing part, opened by the
  // message's own delimiter, stands where they were, before the closing delimiter, and names them
  // in mail order. The blank line after the last entry belongs to the listing.
  const std::string expected = std::string(kHeader) + kTextPart +
                               "--XYZ\n"
                               "Content-Type: text/plain;\n"
                               " name=\"RemovedAttachments.txt\"\n"
                               "Content-Transfer-Encoding: 7bit\n"
                               "Content-Disposition: inline;\n"
                               " filename=\"RemovedAttachments.txt\"\n"
                               "\n"
                               "Detached/Deleted attachments:\n"
                               "\n"
                               "Attachment \"a.pdf\" was deleted\n"
                               "Attachment \"b.jpg\" was saved in: " +
                               run.Folder() +
                               " and removed from mail\n"
                               "\n"
                               "--XYZ--\n\n" +
                               kNextMessage;
  EXPECT_EQ(out, Crlf(expected));
  // The length 6 is needed because the bytes hold a zero: without it the string would end after
  // four bytes. The eight base64 characters of the part give these six bytes.
  EXPECT_EQ(run.Saved("b.jpg"), std::string("\xFF\xD8\xFF\xE0\x00\x10", 6));
  ASSERT_EQ(run.stops.size(), 2u);
  EXPECT_EQ(run.stops[0].name, "a.pdf");
  EXPECT_EQ(run.stops[1].name, "b.jpg");
  for (const testing::Stop& stop : run.stops) EXPECT_TRUE(stop.canDetach);
  // Two attachments were offered but only the JPEG brings a preview, and it holds the decoded
  // bytes, not the base64 text.
  ASSERT_EQ(run.listener.jpegPreviews.size(), 1u);
  EXPECT_EQ(run.listener.jpegPreviews[0].size(), 6u);
  EXPECT_EQ(run.state.Outcome, RunOutcome::Completed);
  EXPECT_EQ(run.state.MailsProcessed, 2);
}

// Run() gets no decisions here, and each attachment offered is then kept. Both stops are still
// made, so the equal output comes from a full walk and not from one that saw no attachments.
TEST(Walker, KeepForEveryAttachmentCopiesTheMailFileUnchanged) {
  WalkRun run;
  const std::string mail =
      std::string(kHeader) + kTextPart + kPdfPart + kJpgPart + "--XYZ--\n\n" + kNextMessage;
  EXPECT_EQ(run.Run(Crlf(mail)), Crlf(mail));
  EXPECT_EQ(run.stops.size(), 2u);
}

TEST(Walker, ShowsTheMessageFieldsAndCountsTopLevelMessages) {
  WalkRun run;
  // Start() goes only as far as the first attachment and leaves the run waiting there, so what the
  // listener was last shown can be looked at.
  run.Start(Crlf(std::string(kHeader) + kTextPart + kPdfPart + "--XYZ--\n\n" + kNextMessage));
  ASSERT_EQ(run.state.State, RunState::Waiting);
  EXPECT_EQ(run.listener.message.sender, "Ann <ann@example.org>");
  EXPECT_EQ(run.listener.message.recipient, "bob@example.org");
  EXPECT_EQ(run.listener.message.subject, "Report");
  EXPECT_FALSE(run.listener.message.date.empty());
  // The count is 1 although the file holds two messages: the second lies behind the waiting
  // attachment and has not been reached.
  EXPECT_EQ(run.state.MailsProcessed, 1);
  EXPECT_EQ(run.listener.attachment.name, "a.pdf");
  // Sizes are shown in whole kilobytes, and a part of a few bytes shows 1, not 0.
  EXPECT_EQ(std::to_string(run.listener.attachment.mailSizeKB), "1");
  EXPECT_EQ(std::to_string(run.listener.attachment.fileSizeKB), "1");
  EXPECT_EQ(run.listener.attachment.message, 1);
  EXPECT_EQ(run.listener.attachment.encoding, BodyEncoding::Base64);
  EXPECT_TRUE(run.listener.attachment.canDetach);
  EXPECT_FALSE(run.listener.attachment.inForwardedMail);
  // The order of the calls matters as much as their number. The first "part" is the text part,
  // which has no name and so no "named" or "offered" after it; the second is the PDF.
  EXPECT_EQ(run.listener.log, (std::vector<std::string>{"files opened", "message 1", "part", "part",
                                                        "named a.pdf", "offered a.pdf"}));
}

// A header line longer than the line stream's pieces is one field: the rest after the cut
// goes on with it, whatever it begins with (a mark, a delimiter).
TEST(Walker, HeaderLineLongerThanAPieceIsOneField) {
  // The line up to the cut after 1000 characters.
  const auto upToTheCut = [](const std::string& start) {
    // Fills the start up to exactly 1000 characters: "Subject: " has 9, so 991 letters follow. The
    // start must not be longer than 1000, as the unsigned subtraction would wrap.
    return start + std::string(1000 - start.size(), 'a');
  };
  // Both long fields are followed, right at the cut, by text that could be misread. The status
  // 0009 has the expunged flag, so taking it for a real mark would drop the whole message from the
  // new file.
  const std::string head = "From - Mon Jan 12 10:00:00 2004\n" + upToTheCut("Subject: ") +
                           "X-Mozilla-Status: 0009 is text\n" + upToTheCut("To: ") +
                           "bob@example.org\n"
                           "Content-Type: multipart/mixed; boundary=\"XYZ\"\n\n";
  // Position 6 is just after "--XYZ\n", so the long field becomes the part's first header line.
  // Its rest after the cut is "--XYZ", which would open another part if it were taken as a line of
  // its own.
  const std::string pdf = std::string(kPdfPart).insert(6, upToTheCut("X-Long: ") + "--XYZ\n");
  const std::string mail = head + pdf + "--XYZ--\n";

  WalkRun keep;
  EXPECT_EQ(keep.Run(mail), mail);
  ASSERT_EQ(keep.stops.size(), 1u);
  EXPECT_EQ(keep.stops[0].name, "a.pdf");
  // The subject is the 991 letters left after "Subject: " plus the rest of the line, joined with
  // nothing between. For the recipient it is 1000 - 4 = 996 letters.
  EXPECT_EQ(keep.listener.message.subject,
            std::string(991, 'a') + "X-Mozilla-Status: 0009 is text");
  EXPECT_EQ(keep.listener.message.recipient, std::string(996, 'a') + "bob@example.org");

  WalkRun removed;
  // Deleting the attachment takes its whole header block along, the long field and its rest
  // included; the long fields of the message stay.
  EXPECT_EQ(removed.Run(mail, {Delete()}),
            head + Listing("--XYZ\n", {"a.pdf\" was deleted"}) + "--XYZ--\n");
}

// The rest of a body line longer than a piece, read after the cut, begins nothing: neither
// a part nor a message, whatever it looks like.
struct RestOfALongLineRow {
  const char* name;
  // Written with the line ends the walk is to see, as the test does not pass it through Crlf().
  std::string mail;
  // The names of the stops in mail order; a false part or message would add to them or change
  // them.
  std::vector<std::string> offered;
  std::string deleted;  // the new file when every attachment offered is deleted
};

// The strings from here on are built at run time, in the order in which they are defined. They
// must stay above the table of rows that is put together from them.
const std::string kCut(1000, 'a');  // a body line's first piece
const std::string kMixed =
    "From - Mon Jan 12 10:00:00 2004\nContent-Type: multipart/mixed; boundary=\"XYZ\"\n\n";
const std::string kTextFile = "--XYZ\nContent-Type: text/plain; name=\"t.txt\"\n\n";

// In the first row the false delimiter is preamble, so it survives the deletion of a.pdf together
// with the zip lines after it. In the second it is content of t.txt and goes with it. In the third
// the whole message is the file: its own Content-Type gives way to the listing's headers without
// any delimiter, and only the separator that begins a line of its own starts the next message.
const RestOfALongLineRow kRestOfALongLineRows[] = {
    {"delimiter in the preamble",
     kMixed + kCut + "--XYZ\nContent-Type: application/zip\n\nUEsDBA==\n" + kPdfPart + "--XYZ--\n",
     {"a.pdf"},
     kMixed + kCut + "--XYZ\nContent-Type: application/zip\n\nUEsDBA==\n" +
         Listing("--XYZ\n", {"a.pdf\" was deleted"}) + "--XYZ--\n"},
    {"delimiter in a text file",
     kMixed + kTextFile + kCut + "--XYZ\nContent-Type: application/zip\n\nmore\n" + "--XYZ--\n",
     {"t.txt"},
     kMixed + Listing("--XYZ\n", {"t.txt\" was deleted"}) + "--XYZ--\n"},
    {"separator in a message that is one file",
     "From - Mon Jan 12 10:00:00 2004\nContent-Type: text/plain; name=\"t.txt\"\n\n" + kCut +
         "From - Tue Jan 13 10:00:00 2004\nSubject: not a message\n\ntext\n\n" + kNextMessage,
     {"t.txt"},
     "From - Mon Jan 12 10:00:00 2004\nContent-Type: text/plain;\n "
     "name=\"RemovedAttachments.txt\"\n"
     "Content-Transfer-Encoding: 7bit\nContent-Disposition: inline;\n"
     " filename=\"RemovedAttachments.txt\"\n\nDetached/Deleted attachments:\n\n"
     "Attachment \"t.txt\" was deleted\n\n" +
         std::string(kNextMessage)},
};

class RestOfALongLine : public ::testing::TestWithParam<RestOfALongLineRow> {};

TEST_P(RestOfALongLine, BeginsNoPartAndNoMessage) {
  const RestOfALongLineRow& row = GetParam();
  WalkRun keep;
  EXPECT_EQ(keep.Run(row.mail), row.mail);
  std::vector<std::string> offered;
  for (const testing::Stop& stop : keep.stops) offered.push_back(stop.name);
  EXPECT_EQ(offered, row.offered);
  WalkRun removed;
  // Four deletions are more than any row has attachments, so a part wrongly offered would be
  // deleted too and show up as a difference in the new file.
  EXPECT_EQ(removed.Run(row.mail, std::vector<testing::Decision>(4, Delete())), row.deleted);
}

INSTANTIATE_TEST_SUITE_P(Walker, RestOfALongLine, ::testing::ValuesIn(kRestOfALongLineRows),
                         RowName());

TEST(Walker, AMessageWithoutAFieldShowsItEmptyNotThePreviousMessages) {
  // The second message differs from the first in its subject and has no From, To or Date line, so
  // a value left over from the first would be seen.
  const std::string second =
      "From - Tue Jan 13 10:00:00 2004\n"
      "Subject: no sender, no recipient, no date\n"
      "MIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=\"XYZ\"\n"
      "\n" +
      std::string(kPdfPart) + "--XYZ--\n";
  WalkRun run;
  run.Start(Crlf(std::string(kHeader) + kPdfPart + "--XYZ--\n\n" + second));
  // The first message must have filled the fields, or finding them empty later would prove
  // nothing.
  ASSERT_EQ(run.listener.message.sender, "Ann <ann@example.org>");
  // Keeping a.pdf lets the walk run on to the next stop, which is the attachment of the second
  // message.
  run.Decide(Keep());
  ASSERT_EQ(run.state.State, RunState::Waiting);
  EXPECT_EQ(run.state.MailsProcessed, 2);
  EXPECT_EQ(run.listener.message.subject, "no sender, no recipient, no date");
  EXPECT_EQ(run.listener.message.sender, "");
  EXPECT_EQ(run.listener.message.recipient, "");
  EXPECT_EQ(run.listener.message.date, "");
}

// Puts in the separator line and the blank line that ends the header block. The headers must
// therefore end with their own line end, and the body begins right after the blank line.
std::string Message(const std::string& separator, const std::string& headers,
                    const std::string& body) {
  return "From - " + separator + "\n" + headers + "\n" + body;
}

TEST(Walker, LeavesOutExpungedMessagesOnlyByTheirOwnMark) {
  const std::string single = Message("Mon Jan 12 10:00:00 2004",
                                     "X-Mozilla-Status: 0001\nSubject: one\n", "body line\n\n");
  // Has an attachment on purpose: a message left out must not offer it, which the check for no
  // stops below confirms.
  const std::string expunged =
      Message("Tue Jan 13 10:00:00 2004",
              "X-Mozilla-Status: 0009\nSubject: gone\n" +
                  std::string("Content-Type: multipart/mixed; boundary=\"XYZ\"\n"),
              std::string(kPdfPart) + "--XYZ--\n\n");
  const std::string statusB =
      Message("Wed Jan 14 10:00:00 2004", "X-Mozilla-Status: 000b\n", "b\n\n");
  // Only three digits, and no flag 0x0008 among them, so the message stays.
  const std::string shortStatus =
      Message("Thu Jan 15 10:00:00 2004", "X-Mozilla-Status: 000\n", "s\n\n");
  const std::string upper = "FROM - Fri Jan 16 10:00:00 2004\nX-Mozilla-Status: 0008\n\ngone too\n";
  // The mark among the lines after a closing delimiter belongs to no message header.
  const std::string epilogue =
      Message("Sat Jan 17 10:00:00 2004", "Content-Type: multipart/mixed; boundary=\"E\"\n",
              "--E\nContent-Type: text/plain\n\ntext\n--E--\nX-Mozilla-Status: 0009\n\n");
  WalkRun run;
  const std::string out =
      run.Run(Crlf(single + expunged + statusB + shortStatus + upper + epilogue));
  // 000b is an answered message that was deleted: its 0x0008 flag counts too. "FROM - "
  // is no separator: that line and the mark after it are body text of the message before.
  EXPECT_EQ(out, Crlf(single + shortStatus + upper + epilogue));
  EXPECT_TRUE(run.stops.empty());
  // The messages left out are counted too: single, expunged, statusB, shortStatus and epilogue
  // make 5. The "FROM - " text adds none, being part of shortStatus.
  EXPECT_EQ(run.state.MailsProcessed, 5);
}

// The status is a number: the flag 0x0008 marks it expunged, whatever the other flags.
struct StatusRow {
  const char* name;
  // The digits as they stand in the mail, in upper or lower case.
  const char* status;
  bool expunged;
};

// The flag decides bit by bit: 0019 is 0x10 + 0x08 + 0x01 and is expunged, while 00F7 has each low
// flag except 0x08 and is kept. A value that is no number marks nothing, so that message is kept.
const StatusRow kStatusRows[] = {
    {"Expunged0008", "0008", true}, {"Read0009", "0009", true},      {"Answered000b", "000b", true},
    {"Upper000D", "000D", true},    {"AllLow000f", "000f", true},    {"Marked0019", "0019", true},
    {"High1008", "1008", true},     {"ReadOnly0001", "0001", false}, {"Other0010", "0010", false},
    {"Other0004", "0004", false},   {"AllBut00F7", "00F7", false},   {"NoNumber", "zzzz", false},
};

class ExpungedMark : public ::testing::TestWithParam<StatusRow> {};

TEST_P(ExpungedMark, IsTheFlag0008OfTheStatus) {
  const StatusRow& row = GetParam();
  const std::string single = Message("Mon Jan 12 10:00:00 2004",
                                     "X-Mozilla-Status: 0001\nSubject: one\n", "body line\n\n");
  const std::string one = Message("Wed Jan 14 10:00:00 2004",
                                  std::string("X-Mozilla-Status: ") + row.status + "\n", "b\n\n");
  WalkRun run;
  // The marked message comes first, so the row also shows that leaving it out does not touch the
  // one after it. The mail has plain \n line ends here.
  EXPECT_EQ(run.Run(one + single), row.expunged ? single : one + single);
}

INSTANTIATE_TEST_SUITE_P(Walker, ExpungedMark, ::testing::ValuesIn(kStatusRows), RowName());

struct BoundaryRow {
  const char* name;
  // The whole header field with its line end, since Message() adds only the blank line after it.
  const char* contentType;
  // The line that opens a part: two hyphens and the boundary without its quotes.
  const char* delimiter;
};

// An unquoted boundary ends at the line end or at the semicolon: "boundary=b3; charset=x" gives
// b3. The folded row also changes the case of the type and of the parameter name.
const BoundaryRow kBoundaryRows[] = {
    {"Quoted", "Content-Type: multipart/mixed; boundary=\"b1\"\n", "--b1"},
    {"UnquotedAtTheLineEnd", "Content-Type: multipart/mixed; boundary=b2\n", "--b2"},
    {"UnquotedWithMoreParameters", "Content-Type: multipart/mixed; boundary=b3; charset=x\n",
     "--b3"},
    {"OnAFoldedLine", "Content-Type: Multipart/Mixed;\n\tBoundary=\"b4\"\n", "--b4"},
};

class Boundaries : public ::testing::TestWithParam<BoundaryRow> {};

TEST_P(Boundaries, AreFoundFoldedQuotedOrNot) {
  const BoundaryRow& row = GetParam();
  const std::string d = row.delimiter;
  // The attachments carry their names on folded lines as well, one in the Content-Type and one in
  // the Content-Disposition, begun with a tab and with a space.
  const std::string mail =
      Message("Mon Jan 12 10:00:00 2004", row.contentType,
              d +
                  "\nContent-Type: application/octet-stream;\n\tname=\"data.bin\"\n"
                  "Content-Transfer-Encoding: base64\n\nQUJD\n" +
                  d +
                  "\nContent-Type: text/plain\nContent-Disposition: attachment;\n"
                  " filename=\"notes.txt\"\n\nsome notes\n" +
                  d + "--\n");
  WalkRun run;
  EXPECT_EQ(run.Run(Crlf(mail), {Delete(), DetachAs("notes.txt")}),
            Crlf(Message("Mon Jan 12 10:00:00 2004", row.contentType,
                         Listing(d + "\n", {"data.bin\" was deleted",
                                            "notes.txt\" was saved in: " + run.Folder() +
                                                " and removed from mail"}) +
                             d + "--\n")));
  ASSERT_EQ(run.stops.size(), 2u);
  EXPECT_EQ(run.stops[0].name, "data.bin");
  EXPECT_EQ(run.stops[1].name, "notes.txt");
  // The line end before a delimiter belongs to the delimiter, so the saved file ends with the last
  // letter of the text.
  EXPECT_EQ(run.Saved("notes.txt"), "some notes");
}

INSTANTIATE_TEST_SUITE_P(Walker, Boundaries, ::testing::ValuesIn(kBoundaryRows), RowName());

TEST(Walker, ListsEveryRemovalAlsoWhenTheLastPartIsKeptOrNoAttachment) {
  const std::string keptLast = std::string(kHeader) + kPdfPart + kJpgPart + "--XYZ--\n";
  const std::string textLast = std::string(kHeader) + kPdfPart + kTextPart + "--XYZ--\n";
  {
    WalkRun run;
    // The listing does not stay where a.pdf was: it comes after the kept part, just before the
    // closing delimiter.
    EXPECT_EQ(run.Run(Crlf(keptLast + kNextMessage), {Delete(), Keep()}),
              Crlf(std::string(kHeader) + kJpgPart + Listing("--XYZ\n", {"a.pdf\" was deleted"}) +
                   "--XYZ--\n" + kNextMessage));
  }
  {
    WalkRun run;
    // The same holds when the last part is plain text, at which the walk makes no stop.
    EXPECT_EQ(run.Run(Crlf(textLast + kNextMessage), {Delete()}),
              Crlf(std::string(kHeader) + kTextPart + Listing("--XYZ\n", {"a.pdf\" was deleted"}) +
                   "--XYZ--\n" + kNextMessage));
  }
  {
    // Each message lists only its own removals; one without removals gets no listing.
    WalkRun run;
    const std::string one = std::string(kHeader) + kPdfPart + "--XYZ--\n";
    // The three messages are alike, so the decisions tell them apart: the middle one is kept and
    // must come out unchanged, with no entry carried over from the first.
    EXPECT_EQ(
        run.Run(Crlf(one + one + one), {Delete(), Keep(), Delete()}),
        Crlf(std::string(kHeader) + Listing("--XYZ\n", {"a.pdf\" was deleted"}) + "--XYZ--\n" +
             one + kHeader + Listing("--XYZ\n", {"a.pdf\" was deleted"}) + "--XYZ--\n"));
  }
}

// A forwarded mail with attachments of its own, removals before it, a line between its
// closing delimiter and the enclosing message's next one, and a message after it.
TEST(Walker, ForwardedMailIsWalkedWithItsOwnAttachments) {
  // The part has a file name, so it takes a decision of its own before the walk can enter it.
  const std::string forwardedPart =
      "--XYZ\n"
      "Content-Type: message/rfc822\n"
      "Content-Disposition: attachment; filename=\"fwd.eml\"\n"
      "\n";
  // The mark 0009 stands in the header of a forwarded mail, not of a message in the mail file, so
  // it must not cause anything to be left out.
  const std::string forwardedHeader =
      "X-Mozilla-Status: 0009\n"
      "From: Carl <carl@example.org>\n"
      "Subject: inner\n"
      "Content-Type: multipart/mixed; boundary=\"IN\"\n"
      "\n"
      "preamble\n";
  const std::string innerText = "--IN\nContent-Type: text/plain\n\ninner text\n";
  const std::string innerAttachment =
      "--IN\nContent-Type: application/zip; name=\"z.zip\"\n"
      "Content-Transfer-Encoding: base64\n\nUEsDBA==\n";
  // After "--IN--" the next "--XYZ" belongs to the enclosing message again. The line between them
  // is part of neither listing and must be copied.
  const std::string rest =
      "--IN--\n"
      "after the forwarded mail\n"
      "--XYZ\n"
      "Content-Type: application/pdf; name=\"late.pdf\"\n"
      "Content-Transfer-Encoding: base64\n\nJVBERi0xLjQK\n"
      "--XYZ--\n\n";
  const std::string mail = std::string(kHeader) + kPdfPart + forwardedPart + forwardedHeader +
                           innerText + innerAttachment + rest + kNextMessage;
  WalkRun run;
  // The named forwarded mail is offered as a file; Keep walks into it.
  const std::string out = run.Run(Crlf(mail), {Delete(), Keep(), Delete()});
  // The listing for a.pdf is written before the forwarded part, not at the end of the outer
  // message. The inner removal gets a listing with the inner delimiter. There are three decisions
  // for four stops, so late.pdf is kept and the outer message needs no second listing.
  EXPECT_EQ(out, Crlf(std::string(kHeader) + Listing("--XYZ\n", {"a.pdf\" was deleted"}) +
                      forwardedPart + forwardedHeader + innerText +
                      Listing("--IN\n", {"z.zip\" was deleted"}) + rest + kNextMessage));
  // The walk goes on in the enclosing message after the forwarded mail: late.pdf is offered.
  ASSERT_EQ(run.stops.size(), 4u);
  EXPECT_FALSE(run.stops[0].inForwardedMail);
  EXPECT_EQ(run.stops[1].name, "fwd.eml");
  EXPECT_FALSE(run.stops[1].inForwardedMail);
  EXPECT_EQ(run.stops[2].name, "z.zip");
  EXPECT_TRUE(run.stops[2].inForwardedMail);
  EXPECT_EQ(run.stops[3].name, "late.pdf");
  EXPECT_FALSE(run.stops[3].inForwardedMail);
  // Only messages begun by a separator count, so the forwarded mail adds nothing, and the depth is
  // back at 0 once it has been left.
  EXPECT_EQ(run.state.MailsProcessed, 2);
  EXPECT_EQ(run.state.Frame.ForwardDepth, 0);
}

// Forwarded mails that end oddly must not swallow the messages after them.
TEST(Walker, MessageSeparatorEndsWhateverForwardedMailIsOpen) {
  // Neither the inner nor the outer boundary is ever closed, so only the next separator can end
  // them.
  const std::string cutShort = std::string(kHeader) +
                               "--XYZ\nContent-Type: message/rfc822; name=\"f.eml\"\n\n"
                               "Subject: cut\nContent-Type: multipart/mixed; boundary=\"IN\"\n\n"
                               "--IN\nContent-Type: text/plain\n\nno end\n";
  // The forwarded mail is not multipart and so has no delimiter of its own to end it.
  const std::string plainForward = std::string(kHeader) +
                                   "--XYZ\nContent-Type: message/rfc822; name=\"g.eml\"\n\n"
                                   "Subject: plain inner\n\ninner body\n";
  const std::string later =
      "From - Fri Jan 16 10:00:00 2004\nContent-Type: multipart/mixed; "
      "boundary=\"L\"\n\n--L\nContent-Type: text/plain; "
      "name=\"late.txt\"\n\nlate\n--L--\n";
  for (const std::string& first : {cutShort, plainForward}) {
    WalkRun run;
    EXPECT_EQ(run.Run(Crlf(first + later)), Crlf(first + later));
    ASSERT_EQ(run.stops.size(), 2u);  // the forwarded mail, kept and walked, then late.txt
    EXPECT_EQ(run.stops[1].name, "late.txt");
    // Had the forwarded mail stayed open, late.txt would count as part of it, or its delimiter
    // "--L" would not be known.
    EXPECT_FALSE(run.stops[1].inForwardedMail);
    EXPECT_EQ(run.state.MailsProcessed, 2);
  }
}

TEST(Walker, EmptyBodiesAndPartsWithoutHeaderLinesKeepTheirDelimiters) {
  // Each empty body has its next delimiter directly after the blank line that ends the headers.
  // The first part has that blank line at once, and its text must not be read as header lines.
  const std::string mail = std::string(kHeader) +
                           "--XYZ\n"
                           "\n"
                           "a part without header lines\n"
                           "--XYZ\n"
                           "Content-Type: text/plain\n"
                           "\n"
                           "--XYZ\n"
                           "Content-Type: application/pdf; name=\"empty.pdf\"\n"
                           "Content-Transfer-Encoding: base64\n"
                           "\n"
                           "--XYZ\n"
                           "Content-Type: text/plain; name=\"empty.txt\"\n"
                           "\n"
                           "--XYZ--\n";
  WalkRun run;
  EXPECT_EQ(run.Run(Crlf(mail)), Crlf(mail));
  ASSERT_EQ(run.stops.size(), 2u);
  EXPECT_EQ(run.stops[0].name, "empty.pdf");
  // Even an empty attachment shows 1, the smallest size shown.
  EXPECT_EQ(run.stops[0].mailSize, "1");
  EXPECT_EQ(run.stops[0].fileSize, "1");
  EXPECT_EQ(run.stops[1].name, "empty.txt");

  WalkRun detached;
  const std::string out = detached.Run(Crlf(mail), {DetachAs("e.pdf"), Delete()});
  EXPECT_EQ(detached.Saved("e.pdf"), "");
  // Saving under another name adds it to the entry: empty.pdf was saved as "e.pdf". The two
  // unnamed parts before the listing keep their delimiters, also where nothing stands between
  // header and delimiter.
  EXPECT_EQ(out, Crlf(std::string(kHeader) +
                      "--XYZ\n\na part without header lines\n--XYZ\nContent-Type: text/plain\n\n" +
                      Listing("--XYZ\n", {"empty.pdf\" was saved in: " + detached.Folder() +
                                              " as \"e.pdf\" and removed from mail",
                                          "empty.txt\" was deleted"}) +
                      "--XYZ--\n"));
}

struct CutShortRow {
  const char* name;
  std::string mail;
};

// The file ends in a header line without a line end, in a folded name whose quote is still open,
// and in a body whose closing delimiter never comes.
const CutShortRow kCutShortRows[] = {
    {"InAMessageHeaderBlockWithoutLineEnd",
     "From - Mon Jan 12 10:00:00 2004\nSubject: cut\nX-Header: no end"},
    {"InAPartHeaderBlock",
     std::string(kHeader) + kTextPart + "--XYZ\nContent-Type: application/pdf;\n name=\"a"},
    {"InAPassThroughPart", std::string(kHeader) + kTextPart},
};

class EndOfFile : public ::testing::TestWithParam<CutShortRow> {};

TEST_P(EndOfFile, InsideABlockWritesWhatWasGathered) {
  WalkRun run;
  // Lines held back until their block is complete must still be written when the file ends first,
  // and no line end or delimiter may be added.
  EXPECT_EQ(run.Run(Crlf(GetParam().mail)), Crlf(GetParam().mail));
  EXPECT_EQ(run.state.Outcome, RunOutcome::Completed);
}

INSTANTIATE_TEST_SUITE_P(Walker, EndOfFile, ::testing::ValuesIn(kCutShortRows), RowName());

TEST(Walker, AttachmentCutShortByTheEndOfFileIsStillOffered) {
  const std::string mail = std::string(kHeader) + kTextPart + kPdfPart;
  WalkRun kept;
  EXPECT_EQ(kept.Run(Crlf(mail)), Crlf(mail));
  ASSERT_EQ(kept.stops.size(), 1u);
  EXPECT_EQ(kept.state.Outcome, RunOutcome::Completed);

  WalkRun deleted;
  // The listing comes at the end of the file, and no closing delimiter is made up for a message
  // that had none.
  EXPECT_EQ(deleted.Run(Crlf(mail), {Delete()}),
            Crlf(std::string(kHeader) + kTextPart + Listing("--XYZ\n", {"a.pdf\" was deleted"})));
}

TEST(Walker, ListingAtTheEndOfAFileWithoutFinalLineEndOpensItsOwnLine) {
  const std::string mail = std::string(kHeader) + kPdfPart + kTextPart + "last words";
  WalkRun run;
  // A line end is put after "last words", since a delimiter counts only at the start of a line. It
  // is added only because a listing follows.
  EXPECT_EQ(run.Run(Crlf(mail), {Delete()}),
            Crlf(std::string(kHeader) + kTextPart + "last words\n" +
                 Listing("--XYZ\n", {"a.pdf\" was deleted"})));
}

}  // namespace
}  // namespace vantrel
