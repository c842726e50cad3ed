// What a part's header block makes of it, and the sizes, bytes and previews of attachments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "named_rows.h"
#include "walk_run.h"

namespace vantrel {
namespace {

using testing::Base64;
using testing::Crlf;
using testing::Delete;
using testing::DetachAs;
using testing::Keep;
using testing::Lines;
using testing::PseudoRandomBytes;
using testing::RowName;
using testing::WalkRun;

// One message whose only part has the given header lines and body.
std::string OnePart(const std::string& partHeaders, const std::string& body) {
  // Both arguments must end their own last line: the "\n" after the headers is then the empty line
  // that closes the block, and "--B--" starts a line. An empty body is fine, since the closing
  // delimiter then follows that empty line.
  return "From - Mon Jan 12 10:00:00 2004\n"
         "Content-Type: multipart/mixed; boundary=\"B\"\n"
         "\n"
         "--B\n" +
         partHeaders + "\n" + body + "--B--\n";
}

// A row with an empty offered name is checked only for passing through unchanged, so its extension
// and preview are not read.
struct NameRow {
  const char* name;
  const char* headers;
  const char* offered;  // empty: no attachment
  // Expected in lower case and from the first dot of a given name, so "archive.tar.GZ" gives
  // "tar.gz". A name made up from the part's place does not follow this: "Part 1.1" has no
  // extension, or "eml" for a forwarded mail.
  const char* extension;
  // The rows tie this to the whole extension: "jpg" is previewed, while "jpeg" and "2004.jpg" are
  // not, though all are image/jpeg.
  char preview;  // 'j' JPEG, 'b' bitmap, '-' none
};

// Where both headers carry a name, the rows expect the filename of Content-Disposition, whichever
// header comes first. Names are expected in UTF-8: the ISO-8859-1 byte E9 comes out as C3 A9.
const NameRow kNameRows[] = {
    {"NameOfContentType", "Content-Type: application/pdf; name=\"report.pdf\"\n", "report.pdf",
     "pdf", '-'},
    {"NameOnAFoldedLine",
     "Content-Type: application/octet-stream;\n\tname=\"data.bin\"\nX-After: 1\n", "data.bin",
     "bin", '-'},
    {"NameAfterAnotherParameter",
     "Content-Type: text/plain; charset=\"us-ascii\"; name=\"notes.txt\"\n", "notes.txt", "txt",
     '-'},
    {"FilenameAfterName",
     "Content-Type: image/jpeg; name=\"a.jpg\"\nContent-Disposition: attachment; "
     "filename=\"b.jpg\"\n",
     "b.jpg", "jpg", 'j'},
    {"FilenameBeforeName",
     "Content-Disposition: attachment; filename=\"b.jpg\"\nContent-Type: image/jpeg; "
     "name=\"a.jpg\"\n",
     "b.jpg", "jpg", 'j'},
    {"BothFolded",
     "Content-Type: image/jpeg;\n name=\"c.jpg\"\nContent-Disposition: attachment;\n"
     "\tfilename=\"photo.JPG\"\n",
     "photo.JPG", "jpg", 'j'},
    {"UnquotedName", "Content-Type: application/pdf; name=report.pdf\n", "report.pdf", "pdf", '-'},
    {"UnquotedNameBeforeAParameter", "Content-Type: application/pdf; name=r.pdf; x=\"y\"\n",
     "r.pdf", "pdf", '-'},
    {"UnclosedQuote", "Content-Disposition: attachment; filename=\"open.txt\n", "open.txt", "txt",
     '-'},
    {"Colon", "Content-Type: text/plain; name=\"a:b.txt\"\n", "a:b.txt", "txt", '-'},
    {"EncodedWord", "Content-Type: text/plain; name=\"=?iso-8859-1?Q?caf=E9.txt?=\"\n",
     "caf\xC3\xA9.txt", "txt", '-'},
    {"ExtensionFromTheFirstDot", "Content-Type: application/gzip; name=\"archive.tar.GZ\"\n",
     "archive.tar.GZ", "tar.gz", '-'},
    {"BitmapPreviewed", "Content-Type: image/bmp; name=\"pic.bmp\"\n", "pic.bmp", "bmp", 'b'},
    {"JpegExtensionNotPreviewed", "Content-Type: image/jpeg; name=\"photo.jpeg\"\n", "photo.jpeg",
     "jpeg", '-'},
    {"DotsInTheName", "Content-Type: image/jpeg; name=\"photo.2004.jpg\"\n", "photo.2004.jpg",
     "2004.jpg", '-'},
    // Untitled, but a file in a multipart/mixed: named by its place, as mail readers do.
    {"UntitledFileNamedByItsPlace",
     "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n", "Part 1.1", "",
     '-'},
    {"UntitledForwardedMailIsWalked",
     "Content-Type: message/rfc822\nContent-Transfer-Encoding: 7bit\n", "", "", '-'},
    // In base64 its lines are no mail to walk: it is one file.
    {"UntitledEncodedForwardedMailIsAFile", "Content-Type: message/rfc822\n", "Part 1.1", "eml",
     '-'},
    // What Thunderbird leaves of a file it detached or deleted (the forms of its own test
    // helpers, create_detached_attachment and create_deleted_attachment) is no file any more;
    // nor is a part with one of its marks alone.
    {"ThunderbirdsDetachedPart",
     "Content-Type: text/plain;\n name=\"a.txt\"\n"
     "Content-Disposition: attachment; filename=\"a.txt\"\n"
     "X-Mozilla-External-Attachment-URL: file:///tmp/a.txt\n"
     "X-Mozilla-Altered: AttachmentDetached; date=\"Wed Oct 06 17:28:24 2010\"\n",
     "", "", '-'},
    {"ThunderbirdsDeletedPart",
     "Content-Type: text/x-moz-deleted; name=\"Deleted: a.txt\"\n"
     "Content-Transfer-Encoding: 8bit\n"
     "Content-Disposition: inline; filename=\"Deleted: a.txt\"\n"
     "X-Mozilla-Altered: AttachmentDeleted; date=\"Wed Oct 06 17:28:24 2010\"\n",
     "", "", '-'},
    {"DeletedTypeAlone", "Content-Type: text/x-moz-deleted; name=\"Deleted: a.txt\"\n", "", "",
     '-'},
    {"ExternalUrlAlone",
     "Content-Type: application/pdf; name=\"a.pdf\"\n"
     "X-Mozilla-External-Attachment-URL:\n file:///tmp/a.pdf\n",
     "", "", '-'},
    {"AlteredMarkAloneInOtherCase",
     "Content-Type: image/jpeg; name=\"p.jpg\"\n"
     "x-mozilla-altered : attachmentdetached; date=\"Wed Oct 06 17:28:24 2010\"\n",
     "", "", '-'},
    {"EmptyExternalUrlIsNoMark",
     "Content-Type: application/pdf; name=\"a.pdf\"\nX-Mozilla-External-Attachment-URL: \n",
     "a.pdf", "pdf", '-'},
    {"OtherAlterationIsNoMark",
     "Content-Type: application/pdf; name=\"a.pdf\"\nX-Mozilla-Altered: Something\n"
     "X-Mozilla-Altered-Note: AttachmentDeleted\n",
     "a.pdf", "pdf", '-'},
};

class TakesTheName : public ::testing::TestWithParam<NameRow> {};

// Runs every row over the same small body, so that only the header block decides whether the walk
// stops and what it offers.
TEST_P(TakesTheName, FromEitherHeader) {
  const NameRow& row = GetParam();
  // Rows that name no encoding get base64, which suits the body "QUJD" (the bytes "ABC"). Rows
  // that bring their own keep it, which matters for message/rfc822: the 7bit row is walked as
  // mail, while the row without an encoding becomes base64 here and is offered as one file.
  const bool addEncoding =
      std::string(row.headers).find("Content-Transfer-Encoding") == std::string::npos;
  const std::string mail =
      OnePart(std::string(row.headers) + (addEncoding ? "Content-Transfer-Encoding: base64\n" : ""),
              "QUJD\n");
  WalkRun run;
  run.Start(Crlf(mail));
  // With nothing to offer, the walk must run through without stopping and copy the mail byte for
  // byte. No attachment was reported, so the checks below do not apply.
  if (*row.offered == '\0') {
    EXPECT_NE(run.state.State, RunState::Waiting);
    EXPECT_EQ(run.NewFile(), Crlf(mail));
    return;
  }
  ASSERT_EQ(run.state.State, RunState::Waiting);
  EXPECT_EQ(run.listener.attachment.name, row.offered);
  EXPECT_EQ(run.listener.attachment.extension, row.extension);
  // Both lists are counted for every row, so a preview of the wrong kind fails as well as a
  // missing one.
  EXPECT_EQ(run.listener.jpegPreviews.size(), row.preview == 'j' ? 1u : 0u);
  EXPECT_EQ(run.listener.bitmapPreviews.size(), row.preview == 'b' ? 1u : 0u);
  run.Decide(Keep());
  EXPECT_EQ(run.NewFile(), Crlf(mail));
}

INSTANTIATE_TEST_SUITE_P(AttachmentPart, TakesTheName, ::testing::ValuesIn(kNameRows), RowName());

// Sizes are in units of 1000 bytes, rounded down, plus one. The mail size counts the encoded
// characters and one byte for each line end, even though the mail is walked with CR LF; the file
// size counts the decoded bytes.
struct Base64Row {
  const char* name;
  std::string body;
  std::string decoded;
  std::string mailSize;
  std::string fileSize;
};

std::vector<Base64Row> Base64Rows() {
  // 5703 is a multiple of 3, so its 7604 base64 characters need no padding and fill 100 lines of
  // 76 plus one of 4. With 101 line ends that is 7705 bytes, hence "8"; 5703 decoded bytes give
  // "6". One byte less gives the same length with one "=" at the end.
  const std::string data5703 = PseudoRandomBytes(5703, 1);
  const std::string data5702 = data5703.substr(0, 5702);
  const std::string data300 = PseudoRandomBytes(300, 2);
  const std::string b300 = Base64(data300);
  // More than the read buffer holds: measured in one pass, decoded from the file again, across
  // refills.
  const std::string data5M = PseudoRandomBytes(5 << 20, 4);
  const std::string b5M = Base64(data5M);
  // Rounds up, because the short last line has a line end too: 6990508 characters make 91981
  // lines, and (6990508 + 91981) / 1000 + 1 is 7083. Counting two bytes for each line end would
  // give 7175, so this row also pins the one-byte rule.
  const std::size_t lines5M = (b5M.size() + 75) / 76;
  // The rows built on b300 hold the same 300 bytes in different layouts. Groups of four split
  // between lines, blank lines and stray characters must all leave the decoded bytes as they are.
  return {
      {"FullLinesAndAShortLastLine", Lines(Base64(data5703), {76}), data5703, "8", "6"},
      {"WithPadding", Lines(Base64(data5702), {76}), data5702, "8", "6"},
      {"OneLine", "SGVsbG8=\n", "Hello", "1", "1"},
      {"LinesOfDifferingLengths", Lines(b300, {76, 76, 72, 76}), data300, "1", "1"},
      {"GroupsContinuedOnTheNextLine", Lines(b300, {75, 77, 3, 1}), data300, "1", "1"},
      {"BlankLinesBeforeInsideAndAfter", std::string("\n") + Lines(b300, {76}) + "\n\n", data300,
       "1", "1"},
      {"BlanksTabsAndStrayCharacters",
       std::string(" ") + b300.substr(0, 100) + " \t\n" + b300.substr(100, 100) + "\r\r\n" +
           b300.substr(200) + "\n",
       data300, "1", "1"},
      {"LongerThanTheReadBuffer", Lines(b5M, {76}), data5M,
       std::to_string((b5M.size() + lines5M) / 1000 + 1),
       std::to_string(b5M.size() * 3 / 4 / 1000 + 1)},
  };
}

class Base64Body : public ::testing::TestWithParam<Base64Row> {};

// The sizes are checked while the run waits, before any decision; the detach then has to give back
// every byte, also where the body was already read once to measure it.
TEST_P(Base64Body, IsEveryLineUpToItsDelimiter) {
  const Base64Row& row = GetParam();
  const std::string mail = OnePart(
      "Content-Type: application/octet-stream; name=\"x.bin\"\n"
      "Content-Transfer-Encoding: base64\n",
      row.body);
  WalkRun run;
  run.Start(Crlf(mail));
  ASSERT_EQ(run.state.State, RunState::Waiting);
  EXPECT_EQ(std::to_string(run.listener.attachment.mailSizeKB), row.mailSize);
  EXPECT_EQ(std::to_string(run.listener.attachment.fileSizeKB), row.fileSize);
  run.Decide(DetachAs("x.bin"));
  EXPECT_EQ(run.Saved("x.bin"), row.decoded);
}

INSTANTIATE_TEST_SUITE_P(AttachmentPart, Base64Body, ::testing::ValuesIn(Base64Rows()), RowName());

// One size serves for both the mail and the file, because a body without a transfer encoding is
// not decoded.
struct TextBodyRow {
  const char* name;
  std::string body;
  const char* size;
};

// The two long lines sit on either side of a step: 999 + 1 is 1000 and gives 2, 998 + 1 is 999 and
// gives 1. Counting CR LF as two bytes would make the second one 2 as well. An empty body still
// shows 1.
const TextBodyRow kTextBodyRows[] = {
    {"FiftyLines", Lines(std::string(2500, 'q'), {50}), "3"},  // 2550 / 1000 + 1
    {"ALineOf1000WithItsLineEnd", Lines(std::string(999, 'x'), {999}), "2"},
    {"ALineOf999WithItsLineEnd", Lines(std::string(998, 'x'), {998}), "1"},
    {"Empty", "", "1"},
};

class TextBody : public ::testing::TestWithParam<TextBodyRow> {};

// Measuring has to read the body ahead of the decision. The walk must then be back at the body's
// first line, or Keep would lose lines from the new file.
TEST_P(TextBody, IsMeasuredAndLeftAtItsFirstLine) {
  const TextBodyRow& row = GetParam();
  const std::string mail = OnePart("Content-Type: text/plain; name=\"t.txt\"\n", row.body);
  WalkRun run;
  run.Start(Crlf(mail));
  ASSERT_EQ(run.state.State, RunState::Waiting);
  EXPECT_EQ(std::to_string(run.listener.attachment.mailSizeKB), row.size);
  EXPECT_EQ(std::to_string(run.listener.attachment.fileSizeKB), row.size);
  EXPECT_TRUE(run.listener.bitmapPreviews.empty() && run.listener.jpegPreviews.empty());
  run.Decide(Keep());
  EXPECT_EQ(run.NewFile(), Crlf(mail));
}

INSTANTIATE_TEST_SUITE_P(AttachmentPart, TextBody, ::testing::ValuesIn(kTextBodyRows), RowName());

TEST(AttachmentPart, BusyIndicatorStepsEvery400LinesFromTheStartOfEachDecode) {
  const std::string body1200 = Lines(std::string(1200 * 76, 'A'), {76});
  const std::string body1201 = Lines(std::string(1201 * 76, 'A'), {76});
  const std::string part =
      "Content-Type: image/jpeg; name=\"x.jpg\"\n"
      "Content-Transfer-Encoding: base64\n\n";
  // Three JPEG parts of 1200, 1 and 1201 lines, then a zip of 1200 lines that has no preview to
  // decode for.
  const std::string mail =
      "From - Mon Jan 12 10:00:00 2004\n"
      "Content-Type: multipart/mixed; boundary=\"B\"\n\n"
      "--B\n" +
      part + body1200 + "--B\n" + part + "QUJD\n" + "--B\n" + part + body1201 +
      "--B\nContent-Type: application/zip; name=\"kept.zip\"\n"
      "Content-Transfer-Encoding: base64\n\n" +
      body1200 + "--B--\n";
  WalkRun run;
  run.Start(Crlf(mail));
  EXPECT_EQ(run.listener.busySteps, 3);
  // The indicator must be gone by the time the run waits for a decision.
  EXPECT_FALSE(run.listener.busy.has_value());
  run.Decide(Keep());
  run.Decide(Keep());
  // Each Keep moves on to the next part, whose preview is decoded before the run waits again. The
  // total also proves the restart: a count carried on over all 2402 lines would give 7 steps, not
  // 8.
  EXPECT_EQ(run.listener.busySteps, 3 + 1 + 4);
  run.Decide(Keep());
  run.Decide(Keep());  // no preview: kept without being decoded
  EXPECT_EQ(run.listener.busySteps, 8);
  EXPECT_EQ(run.NewFile(), Crlf(mail));
}

// The 3000 decoded bytes exceed the limit of 1000 set below, so the attachment is still offered,
// but without preview or detach.
TEST(AttachmentPart, AttachmentTooLargeForMemoryIsOfferedForKeepAndDeleteOnly) {
  const std::string mail = OnePart(
      "Content-Type: image/jpeg; name=\"big.jpg\"\n"
      "Content-Transfer-Encoding: base64\n",
      Lines(Base64(PseudoRandomBytes(3000, 3)), {76}));
  WalkRun run;
  // Must be set before Start, which already runs up to the first attachment.
  run.state.Options.MaxDecodedBytes = 1000;
  run.Start(Crlf(mail));
  ASSERT_EQ(run.state.State, RunState::Waiting);
  EXPECT_EQ(run.listener.Captions(), std::vector<std::string>{"Attachment too large"});
  EXPECT_FALSE(run.listener.attachment.canDetach);
  EXPECT_TRUE(run.listener.jpegPreviews.empty());
  // A detach asked for all the same is refused before a file is created, and the attachment stays
  // undecided, so the Delete below can still be carried out.
  EXPECT_FALSE(run.Decide(DetachAs("big.jpg")));
  EXPECT_EQ(run.detached.refusal, DetachRefusal::Unavailable);
  EXPECT_FALSE(std::filesystem::exists(run.dir.Path("big.jpg")));
  // Deleting needs no decoded body, so the limit does not stand in its way; as this is the only
  // attachment, the run then completes.
  EXPECT_TRUE(run.Decide(Delete()));
  EXPECT_EQ(run.state.Outcome, RunOutcome::Completed);
  EXPECT_NE(run.NewFile().find("Attachment \"big.jpg\" was deleted"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
