// The backup mbox gives back each original exactly, and stays an mbox any reader takes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "backup_mbox.h"
#include "named_rows.h"

namespace vantrel::imap {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The date in each separator line, which the test does not know.
std::string WithoutDates(const std::string& mbox) {
  std::string out;
  for (std::size_t start = 0; start < mbox.size();) {
    std::size_t end = mbox.find('\n', start);
    end = end == std::string::npos ? mbox.size() : end + 1;
    std::string line = mbox.substr(start, end - start);
    if (line.starts_with("From ")) line = line.substr(0, line.find(' ', 5)) + " DATE\n";
    out += line;
    start = end;
  }
  return out;
}

TEST(BackupMbox, EveryMessageComesBackExactly) {
  const std::string messages[] = {
      "Subject: a\r\n\r\nends in CR LF\r\n",
      "Subject: b\r\n\r\nno line end at the end",
      "Subject: c\n\nFrom the start of a line\n>From quoted\n>>From twice\nFrom",
      "Subject: d\n\nends in an empty line\n\n",
      "",
      "Subject: e\n\nFrom ",
  };
  const std::string path =
      (std::filesystem::path(::testing::TempDir()) / "backup-exact" / "INBOX.mbox").string();
  std::filesystem::remove(path);
  std::string error;
  for (const std::string& m : messages)
    ASSERT_TRUE(AppendToBackup(path, m, "01-Mar-2023 10:00:00 +0100", error)) << error;
  const std::string mbox = ReadFile(path);
  // The separator carries the original's internal date, in UTC.
  EXPECT_TRUE(mbox.starts_with("From vantrel-backup Wed Mar  1 09:00:00 2023\n")) << mbox;
  const std::vector<std::string> back = ReadBackup(mbox);
  ASSERT_EQ(back.size(), std::size(messages));
  for (std::size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], messages[i]) << i;

  // Each message ends in an empty line, as mboxrd writes it; the separator tells where the
  // writer added the last line end.
  EXPECT_EQ(WithoutDates(mbox),
            "From vantrel-backup DATE\nSubject: a\r\n\r\nends in CR LF\r\n\n"
            "From vantrel-backup-no-final-newline DATE\n"
            "Subject: b\r\n\r\nno line end at the end\n\n"
            "From vantrel-backup-no-final-newline DATE\n"
            "Subject: c\n\n>From the start of a line\n>>From quoted\n>>>From twice\nFrom\n\n"
            "From vantrel-backup DATE\nSubject: d\n\nends in an empty line\n\n\n"
            "From vantrel-backup-no-final-newline DATE\n\n\n"
            "From vantrel-backup-no-final-newline DATE\nSubject: e\n\n>From \n\n");
}

TEST(BackupMbox, ReadsTheEarlierFormat) {
  // Before the marker, a message without a last line end was followed by one LF alone.
  EXPECT_EQ(ReadBackup("From vantrel-backup Mon Jan  1 00:00:00 2024\nSubject: x\n\nno end\n"
                       "From vantrel-backup Mon Jan  1 00:00:00 2024\nSubject: y\n\nend\n\n"),
            (std::vector<std::string>{"Subject: x\n\nno end", "Subject: y\n\nend\n"}));
}

struct EscapeRow {
  std::string name;
  std::string message;
  std::string escaped;
};

const EscapeRow kEscapeRows[] = {
    {"from line", "Subject: a\n\nFrom here\n", "Subject: a\n\n>From here\n"},
    {"quoted from line", "Subject: a\n\n>From here\n", "Subject: a\n\n>>From here\n"},
    {"deeply quoted", "x\n>>>From here\n", "x\n>>>>From here\n"},
    {"from without a blank", "x\nFrom\nFromage\n", "x\nFrom\nFromage\n"},
    {"from inside a line", "x\n From here\nX>From here\n> From here\n",
     "x\n From here\nX>From here\n> From here\n"},
    {"last line without line end", "x\nFrom here", "x\n>From here"},
    {"cr lf lines", "x\r\nFrom here\r\n>From there\r\n", "x\r\n>From here\r\n>>From there\r\n"},
    {"first line", "From here\n", ">From here\n"},
    {"lowercase from", "from here\n", "from here\n"},
};

class MboxrdEscapedTest : public ::testing::TestWithParam<EscapeRow> {};

TEST_P(MboxrdEscapedTest, QuotesEachFromLineOnceMoreAndReadsBack) {
  const EscapeRow& row = GetParam();
  EXPECT_EQ(MboxrdEscaped(row.message), row.escaped);
  // As AppendToBackup writes it: the separator, the escaped message, the line end it marks as
  // added and the empty line.
  const bool lineEndAdded = !row.message.ends_with('\n');
  const std::string mbox =
      std::string(lineEndAdded ? "From vantrel-backup-no-final-newline " : "From vantrel-backup ") +
      "Mon Jan  1 00:00:00 2024\n" + row.escaped + (lineEndAdded ? "\n\n" : "\n");
  EXPECT_EQ(ReadBackup(mbox), std::vector<std::string>{row.message});
}

INSTANTIATE_TEST_SUITE_P(Rows, MboxrdEscapedTest, ::testing::ValuesIn(kEscapeRows),
                         vantrel::testing::RowName());

}  // namespace
}  // namespace vantrel::imap
