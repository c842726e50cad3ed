// Mail files of hostile structure: very many messages, forwarded mail nested deep, a
// boundary that never comes, a header block that never ends. The run ends normally, Keep
// loses nothing, and the mail file is unchanged. (A single line of a gigabyte and a mail
// file over 4 GiB take too long for a test run: tests/faults/big_inputs.sh checks them.)
#include <gtest/gtest.h>

#include <string>

#include "fault_harness.h"

namespace vantrel::testing {
namespace {

TEST(Structure, AHundredThousandMessagesAreAllCountedAndCopied) {
  std::string mail;
  for (int i = 0; i < 100000; ++i) {
    mail += "From - Mon Jan 12 10:00:00 2004\nSubject: message " + std::to_string(i) + "\n\nbody\n";
  }
  mail = Crlf(mail);
  WalkRun run;
  EXPECT_EQ(run.Run(mail), mail);
  EXPECT_EQ(run.state.Outcome, RunOutcome::Completed);
  EXPECT_EQ(run.state.MailsProcessed, 100000);
  EXPECT_EQ(ReadFile(run.MailPath()), mail);
}

// A message whose last part is a forwarded mail, `depth` times nested, with one attachment
// in the innermost mail; then one more message with an attachment of its own.
std::string NestedForwards(int depth) {
  std::string mail = "From - Mon Jan 12 10:00:00 2004\nSubject: nested\n";
  for (int level = 0; level < depth; ++level) {
    const std::string b = "level" + std::to_string(level);
    mail += "Content-Type: multipart/mixed; boundary=\"" + b + "\"\n\n--" + b +
            "\nContent-Type: text/plain\n\ntext of level " + std::to_string(level) + "\n--" + b +
            "\nContent-Type: message/rfc822\nContent-Disposition: attachment; filename=\"fw" +
            std::to_string(level) + ".eml\"\n\n" + "Subject: forwarded " + std::to_string(level) +
            "\n";
  }
  mail +=
      "Content-Type: multipart/mixed; boundary=\"inner\"\n\n--inner\n"
      "Content-Type: application/octet-stream; name=\"deep.bin\"\n"
      "Content-Transfer-Encoding: base64\n\nQUJD\n--inner--\n";
  for (int level = depth - 1; level >= 0; --level) {
    mail += "\n--level" + std::to_string(level) + "--\n";
  }
  mail +=
      "\nFrom - Tue Jan 13 10:00:00 2004\nSubject: after\n"
      "Content-Type: multipart/mixed; boundary=\"after\"\n\n--after\n"
      "Content-Type: application/octet-stream; name=\"after.bin\"\n"
      "Content-Transfer-Encoding: base64\n\nREVG\n--after--\n\n";
  return Crlf(mail);
}

TEST(Structure, ForwardedMailNestedFiftyDeepIsWalkedAndTheNextMessageStillOffered) {
  const std::string mail = NestedForwards(50);
  {
    // Each named forwarded mail is offered, and Keep walks into it.
    WalkRun keep;
    EXPECT_EQ(keep.Run(mail), mail);
    ASSERT_EQ(keep.stops.size(), 52u);
    EXPECT_EQ(keep.stops[0].name, "fw0.eml");
    EXPECT_FALSE(keep.stops[0].inForwardedMail);
    EXPECT_EQ(keep.stops[49].name, "fw49.eml");
    EXPECT_TRUE(keep.stops[49].inForwardedMail);
    EXPECT_EQ(keep.stops[50].name, "deep.bin");
    EXPECT_TRUE(keep.stops[50].inForwardedMail);
    EXPECT_EQ(keep.stops[51].name, "after.bin");
    EXPECT_FALSE(keep.stops[51].inForwardedMail);
    EXPECT_EQ(keep.state.MailsProcessed, 2);
  }
  WalkRun remove;
  std::vector<Decision> decisions(50, Keep());
  decisions.push_back(Delete());
  decisions.push_back(Delete());
  const std::string newFile = remove.Run(mail, decisions);
  EXPECT_EQ(remove.state.Outcome, RunOutcome::Completed);
  EXPECT_NE(newFile.find("Attachment \"deep.bin\" was deleted\r\n"), std::string::npos);
  EXPECT_NE(newFile.find("Attachment \"after.bin\" was deleted\r\n"), std::string::npos);
  EXPECT_EQ(newFile.find("QUJD"), std::string::npos);
  EXPECT_EQ(newFile.find("REVG"), std::string::npos);
  EXPECT_NE(newFile.find("text of level 49\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile(remove.MailPath()), mail);
}

TEST(Structure, ABoundaryThatNeverComesCopiesEverythingAfterIt) {
  const std::string lost =
      "From - Mon Jan 12 10:00:00 2004\n"
      "Content-Type: multipart/mixed; boundary=\"never\"\n\npreamble\n--other\n"
      "Content-Type: application/octet-stream; name=\"a.bin\"\n"
      "Content-Transfer-Encoding: base64\n\nQUJD\n--other--\n\n";
  const std::string mail =
      Crlf(lost + "From - Tue Jan 13 10:00:00 2004\nSubject: later\n\nlater body\n");
  WalkRun run;
  EXPECT_EQ(run.Run(mail), mail);
  EXPECT_TRUE(run.stops.empty());
  EXPECT_EQ(run.state.Outcome, RunOutcome::Completed);
}

TEST(Structure, AHeaderBlockOfAHundredMegabytesWithoutAnEmptyLineIsWrittenWhole) {
  std::string mail = "From - Mon Jan 12 10:00:00 2004\r\n";
  const std::string filler = "X-Filler: " + std::string(88, 'f') + "\r\n";  // 100 bytes
  mail.reserve(100'000'100);
  for (int i = 0; i < 1'000'000; ++i) mail += filler;
  WalkRun run;
  run.Start(mail);
  EXPECT_EQ(run.state.Outcome, RunOutcome::Completed);
  EXPECT_TRUE(run.NewFile() == mail) << "the new file differs from the mail file";
  EXPECT_TRUE(ReadFile(run.MailPath()) == mail);
}

}  // namespace
}  // namespace vantrel::testing
