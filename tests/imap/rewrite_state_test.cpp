// What a folder's rewrite keeps on the disk and on the server about each message: the
// journal's lines of both formats, and the field a new message names its original by.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "replaces_field.h"
#include "rewrite_journal.h"
#include "sha256.h"

namespace vantrel::imap {
namespace {

namespace fs = std::filesystem;

class JournalTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vantrel-journal-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string PathOf(const char* name) const { return (dir_ / name).string(); }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path dir_;
};

TEST_F(JournalTest, WritesItsVersionFirstAndReadsBackFlagsDateAndLabels) {
  RewriteJournal journal(PathOf("new.journal"));
  std::string error;
  ASSERT_TRUE(journal.Load({}, error)) << error;
  JournalEntry e;
  e.uidValidity = 7;
  e.originalUid = 12;
  e.originalSize = 3000;
  e.newSize = 900;
  e.identity = "Message-ID:<a b@example.org>";
  e.sha256 = std::string(64, 'a');
  e.flags = {"\\Seen", "$Label 1"};
  e.internalDate = "01-Mar-2023 10:00:00 +0100";
  e.labels = {"\\Inbox", "Work & Play", "a;b"};
  ASSERT_TRUE(journal.Record(e, true, error)) << error;
  e.step = JournalStep::Appended;
  e.newUid = 40;
  ASSERT_TRUE(journal.Record(e, false, error)) << error;
  const std::string text = Read(PathOf("new.journal"));
  EXPECT_TRUE(text.starts_with("vantrel-journal 1 imap-rewrite\nbacked-up 7 12 ")) << text;

  RewriteJournal again(PathOf("new.journal"));
  ASSERT_TRUE(again.Load({}, error)) << error;
  ASSERT_EQ(again.Unfinished().size(), 1u);
  const JournalEntry read = again.Unfinished().front();
  EXPECT_EQ(read.step, JournalStep::Appended);
  EXPECT_EQ(read.newUid, 40u);
  EXPECT_EQ(read.identity, e.identity);
  EXPECT_EQ(read.sha256, e.sha256);
  EXPECT_EQ(read.flags, e.flags);
  EXPECT_EQ(read.internalDate, e.internalDate);
  EXPECT_EQ(read.labels, e.labels);
}

TEST_F(JournalTest, FinishesTheJournalsOfTheOlderFormatAndPlace) {
  // The older format: no version line, no digest, flags, date or labels.
  Write(PathOf("old.journal"),
        "5 backed-up 3 100 50 0 Message-ID:<x@y>\n"
        "5 appended 3 100 50 9 Message-ID:<x@y>\n"
        "5 backed-up 4 200 60 0 \n"
        "5 done 4 200 60 0 \n");
  RewriteJournal journal(PathOf("new.journal"));
  std::string error;
  ASSERT_TRUE(journal.Load({PathOf("old.journal"), PathOf("missing.journal")}, error)) << error;
  ASSERT_EQ(journal.Unfinished().size(), 1u);
  EXPECT_EQ(journal.Unfinished().front().newUid, 9u);
  EXPECT_TRUE(journal.Unfinished().front().flags.empty());
  // Finished in the new place: the next run reads both and finds nothing left.
  JournalEntry done = journal.Unfinished().front();
  done.step = JournalStep::Done;
  ASSERT_TRUE(journal.Record(done, true, error)) << error;
  RewriteJournal next(PathOf("new.journal"));
  ASSERT_TRUE(next.Load({PathOf("old.journal")}, error)) << error;
  EXPECT_TRUE(next.Unfinished().empty());
}

TEST_F(JournalTest, RefusesDamageAndANewerFormat) {
  const struct {
    const char* text;
    const char* error;
  } rows[] = {
      {"vantrel-imap-journal 3\n", "newer version"},
      {"vantrel-imap-journal 2\n5 sent 3 100 50 0 - - - - \n5 done 3 100 50 0 - - - - \n",
       "unknown step at line 2"},
      {"5 backed-up 3 100\n5 done 3 100 50 0 \n", "damaged at line 1"},
  };
  for (const auto& row : rows) {
    Write(PathOf("bad.journal"), row.text);
    RewriteJournal journal(PathOf("bad.journal"));
    std::string error;
    EXPECT_FALSE(journal.Load({}, error)) << row.text;
    EXPECT_NE(error.find(row.error), std::string::npos) << error;
  }
  // A last line cut by a crash is a step that did not happen.
  Write(PathOf("cut.journal"), "vantrel-imap-journal 2\n5 backed-up 3 100 50 0 - - - - \n5 app");
  RewriteJournal cut(PathOf("cut.journal"));
  std::string error;
  ASSERT_TRUE(cut.Load({}, error)) << error;
  EXPECT_EQ(cut.Unfinished().size(), 1u);
}

TEST(ReplacesField, ReadsBackWhatItWritesAndNothingElse) {
  ReplacesField f;
  f.sha256 = stores::Sha256Hex("abc");
  f.size = 3;
  f.internalDate = "01-Mar-2023 10:00:00 +0100";
  f.account = "me@example.org@host";
  f.folder = "Projects/Ärger; & Co";
  f.options = "0123456789abcdef";
  f.walkTime = 1772449200;
  EXPECT_EQ(f.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  for (const bool crlf : {false, true}) {
    const std::string line = ReplacesFieldLine(f, crlf);
    EXPECT_TRUE(line.ends_with(crlf ? "\r\n" : "\n"));
    EXPECT_EQ(line.find_first_of("\x80\xff"), std::string::npos);  // ASCII only
    std::size_t length = 0;
    const auto read = ParseReplacesField(line + "Subject: x\r\n\r\nbody", length);
    ASSERT_TRUE(read.has_value()) << line;
    EXPECT_EQ(length, line.size());
    EXPECT_EQ(read->sha256, f.sha256);
    EXPECT_EQ(read->folder, f.folder);
    EXPECT_EQ(read->account, f.account);
    EXPECT_EQ(read->internalDate, f.internalDate);
    EXPECT_EQ(read->walkTime, f.walkTime);
  }
  const std::string good = ReplacesFieldLine(f, true);
  std::size_t length = 0;
  for (const std::string& bad : {"Subject: x\r\n" + good, good.substr(0, good.size() - 2),
                                 std::string(good).replace(good.find("sha256=") + 7, 2, ""),
                                 std::string(good).replace(good.find("; time="), 0, "; more=1"),
                                 std::string(good).replace(good.find("size=") + 5, 1, "x")}) {
    EXPECT_FALSE(ParseReplacesField(bad, length).has_value()) << bad;
  }
}

TEST(FolderKey, InboxInAnyLetterCaseIsInbox) {
  EXPECT_EQ(FolderKey("inbox"), "INBOX");
  EXPECT_EQ(FolderKey("InBox/Lists"), "INBOX/Lists");
  EXPECT_EQ(FolderKey("Inboxes"), "Inboxes");
  EXPECT_EQ(FolderKey("Archive/inbox"), "Archive/inbox");
}

}  // namespace
}  // namespace vantrel::imap
