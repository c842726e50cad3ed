// The message walk: what reaches the new file, message by message and part by part.
#include <gtest/gtest.h>

#include "walk_run.h"

namespace vantrel {
namespace {

using testing::Crlf;
using testing::Delete;
using testing::DetachAs;
using testing::Keep;
using testing::WalkRun;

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

constexpr const char* kJpgPart =
    "--XYZ\n"
    "Content-Type: image/jpeg; name=\"b.jpg\"\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "/9j/4AAQ\n";

constexpr const char* kNextMessage =
    "From - Tue Jan 13 10:00:00 2004\n"
    "Subject: plain\n"
    "\n"
    "just text\n";

std::string Listing(const std::string& opening, const std::vector<std::string>& lines) {
  std::string out = opening +
                    "Content-Type: text/plain;\n"
                    " name=\"RemovedAttachments.txt\"\n"
                    "Content-Transfer-Encoding: 7bit\n"
                    "Content-Disposition: inline;\n"
                    " filename=\"RemovedAttachments.txt\"\n"
                    "\n"
                    "Detached/Deleted attachments:\n";
  for (const std::string& line : lines) out += "\nAttachment \"" + line;
  return out + "\n\n";
}

TEST(Walker, RemovedAttachmentsPartTakesTheirPlaceByteForByte) {
  WalkRun run;
  const std::string mail =
      std::string(kHeader) + kTextPart + kPdfPart + kJpgPart + "--XYZ--\n\n" + kNextMessage;
  const std::string out = run.Run(Crlf(mail), {Delete(), DetachAs("b.jpg")});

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
  EXPECT_EQ(run.Saved("b.jpg"), std::string("\xFF\xD8\xFF\xE0\x00\x10", 6));
  ASSERT_EQ(run.stops.size(), 2u);
  EXPECT_EQ(run.stops[0].name, "a.pdf");
  EXPECT_EQ(run.stops[1].name, "b.jpg");
  ASSERT_EQ(run.window.jpegPreviews.size(), 1u);
  EXPECT_EQ(run.window.jpegPreviews[0].size(), 6u);
  EXPECT_EQ(run.state.Outcome, RunOutcome::Completed);
  EXPECT_EQ(run.window.Text(Control::textb_MailsProcessed), "2");
}

TEST(Walker, KeepForEveryAttachmentCopiesTheMailFileUnchanged) {
  WalkRun run;
  const std::string mail =
      std::string(kHeader) + kTextPart + kPdfPart + kJpgPart + "--XYZ--\n\n" + kNextMessage;
  EXPECT_EQ(run.Run(Crlf(mail)), Crlf(mail));
  EXPECT_EQ(run.stops.size(), 2u);
}

TEST(Walker, ShowsTheMessageFieldsAndCountsTopLevelMessages) {
  WalkRun run;
  run.Start(Crlf(std::string(kHeader) + kTextPart + kPdfPart + "--XYZ--\n\n" + kNextMessage));
  ASSERT_EQ(run.state.State, RunState::Waiting);
  EXPECT_EQ(run.window.Text(Control::TextbSender), "Ann <ann@example.org>");
  EXPECT_EQ(run.window.Text(Control::TextbRecipient), "bob@example.org");
  EXPECT_EQ(run.window.Text(Control::TextbSubject), "Report");
  EXPECT_FALSE(run.window.Text(Control::TextbDate).empty());
  EXPECT_EQ(run.window.Text(Control::textb_MailsProcessed), "1");
  EXPECT_EQ(run.window.Text(Control::TextbFile), "a.pdf");
  EXPECT_EQ(run.window.Text(Control::TextbMailSize), "1");
  EXPECT_EQ(run.window.Text(Control::TextbFileSize), "1");
  EXPECT_TRUE(run.window.Checked(Control::optb_Retain));
  EXPECT_FALSE(run.window.Visible(Control::label_Wait));
  EXPECT_FALSE(run.window.Visible(Control::label_Included));
  for (Control c : {Control::optb_Detach, Control::optb_Delete, Control::optb_Retain,
                    Control::cb_DoIt, Control::groupb_ToDoChoice}) {
    EXPECT_TRUE(run.window.Visible(c)) << ControlName(c);
    EXPECT_TRUE(run.window.Enabled(c)) << ControlName(c);
  }
}

}  // namespace
}  // namespace vantrel
