// The IMAP journals of the formats before the stores' one: read as they were, and written
// anew in the one format, with everything they said, before a run adds its first line.
#include <gtest/gtest.h>

#include <filesystem>

#include "restore_journal.h"
#include "rewrite_journal.h"
#include "scratch_dir.h"

namespace vantrel::imap {
namespace {

namespace fs = std::filesystem;

using testing::ReadFile;
using testing::WriteFile;

const std::string kSha(64, 'c');

TEST(OlderJournal, BothOlderRewriteFormatsAreFinishedInTheOneFormat) {
  const testing::ScratchDir dir;
  const struct {
    const char* name;
    std::string text;
    bool describedLeft;  // a message done whose digest the restore still needs
  } rows[] = {
      {"first format",
       "5 backed-up 3 100 50 0 Message-ID:<x y@z>\n"
       "5 appended 3 100 50 9 Message-ID:<x y@z>\n"
       "5 backed-up 4 200 60 0 \n",
       false},
      {"second format",
       "vantrel-imap-journal 2\n"
       "5 backed-up 3 100 50 0 " +
           kSha + " %5CSeen%0A%24Label1 01-Mar-2023%2010:00:00%20%2B0100 - Message-ID:<x y@z>\n" +
           "5 appended 3 100 50 9 " + kSha +
           " %5CSeen%0A%24Label1 01-Mar-2023%2010:00:00%20%2B0100 - Message-ID:<x y@z>\n" +
           "5 backed-up 4 200 60 0 " + kSha + " - - Work%20%26%20Play \n" +
           "5 done 4 200 60 0 - - - - \n",
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFile(dir.Path("INBOX.journal"), row.text);
    RewriteJournal journal(dir.Path("INBOX.journal"));
    std::string error;
    ASSERT_TRUE(journal.Load({}, error)) << error;
    const std::vector<JournalEntry> before = journal.Unfinished();
    const std::vector<JournalEntry> describedBefore = journal.LatestDescribed();
    ASSERT_EQ(before.size(), row.describedLeft ? 1u : 2u);
    EXPECT_EQ(before[0].newUid, 9u);
    EXPECT_EQ(before[0].identity, "Message-ID:<x y@z>");

    // The run finishes message 3: the journal is in the one format from then on.
    JournalEntry done = before[0];
    done.step = JournalStep::Done;
    ASSERT_TRUE(journal.Record(done, true, error)) << error;
    EXPECT_TRUE(
        ReadFile(dir.Path("INBOX.journal")).starts_with("vantrel-journal 1 imap-rewrite\n"));

    RewriteJournal next(dir.Path("INBOX.journal"));
    ASSERT_TRUE(next.Load({}, error)) << error;
    EXPECT_EQ(next.Unfinished().size(), before.size() - 1);
    const std::vector<JournalEntry> described = next.LatestDescribed();
    ASSERT_EQ(described.size(), describedBefore.size());
    for (std::size_t i = 0; i < described.size(); ++i) {
      EXPECT_EQ(described[i].sha256, describedBefore[i].sha256);
      EXPECT_EQ(described[i].flags, describedBefore[i].flags);
      EXPECT_EQ(described[i].internalDate, describedBefore[i].internalDate);
      EXPECT_EQ(described[i].labels, describedBefore[i].labels);
    }
    if (row.describedLeft) {
      EXPECT_EQ(described[1].labels, std::vector<std::string>{"Work & Play"});
      EXPECT_EQ(described[0].flags, (std::vector<std::string>{"\\Seen", "$Label1"}));
    }
  }
}

TEST(OlderJournal, TheOlderRestoreJournalIsFinishedInTheOneFormat) {
  const testing::ScratchDir dir;
  WriteFile(dir.Path("INBOX.restore-journal"),
            "vantrel-imap-restore-journal 1\n"
            "5 appending 3 0 " +
                kSha + "\n5 appended 3 11 " + kSha + "\n");
  RestoreJournal journal(dir.Path("INBOX.restore-journal"));
  std::string error;
  ASSERT_TRUE(journal.Load(error)) << error;
  ASSERT_TRUE(journal.Of(5, 3).has_value());
  EXPECT_EQ(journal.Of(5, 3)->restoredUid, 11u);
  EXPECT_TRUE(journal.Begun(kSha));
  ASSERT_TRUE(journal.Record({5, RestoreStep::Done, 3, 11, kSha}, error)) << error;
  EXPECT_EQ(ReadFile(dir.Path("INBOX.restore-journal")),
            "vantrel-journal 1 imap-restore\n"
            "appending 5 3 0 " +
                kSha + "\nappended 5 3 11 " + kSha + "\ndone 5 3 11 " + kSha + "\n");
  RestoreJournal next(dir.Path("INBOX.restore-journal"));
  ASSERT_TRUE(next.Load(error)) << error;
  EXPECT_EQ(next.Of(5, 3)->step, RestoreStep::Done);
  // A journal of the rewrite is none of the restore's.
  WriteFile(dir.Path("other"), "vantrel-journal 1 imap-rewrite\n");
  RestoreJournal other(dir.Path("other"));
  EXPECT_FALSE(other.Load(error));
}

}  // namespace
}  // namespace vantrel::imap
