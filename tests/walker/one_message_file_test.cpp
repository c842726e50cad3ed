// A file of one message (a Maildir or MH message): no line of it is a message separator, so
// lines that look like one, at its start or further on, are its own lines and the file ends
// where the message does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "named_rows.h"
#include "walk_run.h"

namespace vantrel {
namespace {

using testing::Delete;
using testing::Listing;
using testing::RowName;
using testing::WalkRun;

constexpr const char* kSeparator = "From - Thu Jan  1 00:00:00 2004\n";

// A run that does not end within the time fails the test at once instead of hanging it.
class Deadline {
 public:
  explicit Deadline(unsigned seconds) { alarm(seconds); }
  ~Deadline() { alarm(0); }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
};

std::string Pdf(const std::string& name) {
  return "--B\nContent-Type: application/pdf; name=\"" + name +
         "\"\nContent-Transfer-Encoding: base64\n\nJVBERi0xLjQK\n";
}

struct SeparatorLinesRow {
  const char* name;
  std::string head;  // up to the attachment
  std::string tail;  // after it
  int attachments;   // offered, each deleted
};

const std::string kMultipart = "Content-Type: multipart/mixed; boundary=\"B\"\n\n";

const SeparatorLinesRow kSeparatorLinesRows[] = {
    {"in the body after one at the start",
     std::string(kSeparator) + "Subject: two\n" + kMultipart + "--B\n\nhello\n" + kSeparator +
         "Subject: not a message\n\n",
     "--B--\n", 1},
    {"in the header block", "Subject: one\n" + std::string(kSeparator) + kMultipart + "--B\n\nhi\n",
     "--B--\n", 1},
    {"inside a text file and after the end",
     std::string(kSeparator) + kMultipart + "--B\nContent-Type: text/plain; name=\"t.txt\"\n\n" +
         kSeparator,
     "--B--\n" + std::string(kSeparator) + kSeparator, 2},
    {"nothing but separators", std::string(kSeparator) + kSeparator + kSeparator, "", 0},
    {"one without a line end at the end", "Subject: s\n\nbody\n", kSeparator, 0},
};

class SeparatorLines : public ::testing::TestWithParam<SeparatorLinesRow> {};

// Once such a line was taken for the next message's start, and the walk went back to it
// for ever, at full speed.
TEST_P(SeparatorLines, AreTheMessagesOwnAndTheRunEnds) {
  const SeparatorLinesRow& row = GetParam();
  const std::string mail = row.head + (row.attachments > 0 ? Pdf("a.pdf") : "") + row.tail;
  const Deadline deadline(30);
  WalkRun keep;
  keep.state.Options.OneMessageFile = true;
  EXPECT_EQ(keep.Run(mail), mail);
  EXPECT_EQ(keep.state.Outcome, RunOutcome::Completed);
  EXPECT_EQ(std::count_if(keep.listener.log.begin(), keep.listener.log.end(),
                          [](const std::string& e) { return e.starts_with("message "); }),
            1);
  EXPECT_EQ(static_cast<int>(keep.stops.size()), row.attachments);

  WalkRun removed;
  removed.state.Options.OneMessageFile = true;
  const std::string out = removed.Run(mail, std::vector<testing::Decision>(4, Delete()));
  EXPECT_EQ(removed.state.Outcome, RunOutcome::Completed);
  if (row.attachments == 0) {
    EXPECT_EQ(out, mail);
  } else if (row.attachments == 1) {
    EXPECT_EQ(out, row.head + Listing("--B\n", {"a.pdf\" was deleted"}) + row.tail);
  } else {
    const std::string text = row.head.substr(0, row.head.find("--B\n"));
    EXPECT_EQ(out,
              text + Listing("--B\n", {"t.txt\" was deleted", "a.pdf\" was deleted"}) + row.tail);
  }
}

INSTANTIATE_TEST_SUITE_P(OneMessageFile, SeparatorLines, ::testing::ValuesIn(kSeparatorLinesRows),
                         RowName());

}  // namespace
}  // namespace vantrel
