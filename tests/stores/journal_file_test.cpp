// The stores' one journal format: what it writes and reads back, what it refuses, and a
// Maildir's journal of the older format finished by the next run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "journal_file.h"
#include "maildir.h"
#include "replace_journal.h"
#include "scratch_dir.h"

namespace vantrel::stores {
namespace {

namespace fs = std::filesystem;

using testing::ReadFile;
using testing::WriteFile;

TEST(JournalFile, WritesItsFirstLineAndReadsBackEveryField) {
  const testing::ScratchDir dir;
  // The fields cover what the format must escape: the blank that separates fields, the line end,
  // the percent sign itself and bytes outside ASCII. An empty field is written as "-", so a field
  // that really is "-" becomes %2D.
  const std::vector<JournalLine> lines = {
      {"begin", {"cur/a b:2,S", "", "-", "tab\there", "line\nend", "100%", "Ärger;&"}},
      {"end", {"cur/a b:2,S"}},
      {"done", {}},
  };
  JournalFile file(dir.Path("j"), "replace");
  std::string error;
  ASSERT_TRUE(file.Append(lines[0], true, error)) << error;
  // The second append must not repeat the first line with version and kind; it belongs to a new
  // file only.
  ASSERT_TRUE(file.Append({lines[1], lines[2]}, false, error)) << error;
  EXPECT_EQ(ReadFile(dir.Path("j")),
            "vantrel-journal 1 replace\n"
            "begin cur/a%20b:2%2CS - %2D tab%09here line%0Aend 100%25 %C3%84rger%3B%26\n"
            "end cur/a%20b:2%2CS\n"
            "done\n");
  JournalContents read;
  ASSERT_TRUE(file.Read(read, error)) << error;
  EXPECT_EQ(read.format, JournalContents::Format::Current);
  EXPECT_EQ(read.lines, lines);
}

TEST(JournalFile, RefusesWhatItCannotTrustAndSkipsALineCutByACrash) {
  const testing::ScratchDir dir;
  const struct {
    const char* name;
    const char* text;
    const char* error;  // "" when the journal reads
    std::size_t lines;
  } rows[] = {
      {"newer version", "vantrel-journal 2 replace\nbegin a\n", "newer version of vantrel", 0},
      {"another kind", "vantrel-journal 1 imap-rewrite\ndone 1\n", "another kind (imap-rewrite)",
       0},
      {"broken escape", "vantrel-journal 1 replace\nbegin a%4\nend a\n", "damaged at line 2", 0},
      {"two blanks", "vantrel-journal 1 replace\nbegin a  b\nend a\n", "damaged at line 2", 0},
      {"cut last line", "vantrel-journal 1 replace\nbegin a\nend", "", 1},
      {"no lines yet", "vantrel-journal 1 replace\n", "", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFile(dir.Path("j"), row.text);
    JournalContents read;
    std::string error;
    const bool ok = JournalFile(dir.Path("j"), "replace").Read(read, error);
    EXPECT_EQ(ok, std::string(row.error).empty()) << error;
    // The expected text need only be part of the error; for rows that read well it is empty and is
    // found in whatever the error holds.
    EXPECT_NE(error.find(row.error), std::string::npos) << error;
    if (ok) {
      EXPECT_EQ(read.lines.size(), row.lines);
    }
  }
}

TEST(JournalFile, AJournalOfAnOlderFormatIsWrittenAnewBeforeItsNextLine) {
  const testing::ScratchDir dir;
  WriteFile(dir.Path("j"), "begin\tcur/a\tcur/b\ttmp/c\t7\t/backup/cur/a\nend\tcur/x\n");
  JournalFile file(dir.Path("j"), "replace");
  std::string error;
  // JournalFile alone refuses to add to the older, tab-separated format and leaves its bytes as
  // they are; the conversion is ReplaceJournal's work.
  EXPECT_FALSE(file.Append(JournalLine{"end", {"cur/a"}}, false, error));
  EXPECT_EQ(ReadFile(dir.Path("j")), "begin\tcur/a\tcur/b\ttmp/c\t7\t/backup/cur/a\nend\tcur/x\n");

  ReplaceJournal journal(dir.Path("j"));
  // The "end" names cur/x, which has no "begin", so cur/a remains the one unfinished entry.
  ASSERT_EQ(journal.Unfinished().size(), 1u);
  std::string problem;
  ASSERT_TRUE(journal.Begin({"cur/d e", "cur/f", "tmp/g", 8, "/backup/cur/d e"}, problem))
      << problem;
  // Only unfinished entries are carried over: cur/a is written in the new form ahead of the new
  // entry, and the stray "end cur/x" is gone.
  EXPECT_EQ(ReadFile(dir.Path("j")),
            "vantrel-journal 1 replace\n"
            "begin cur/a cur/b tmp/c 7 /backup/cur/a\n"
            "begin cur/d%20e cur/f tmp/g 8 /backup/cur/d%20e\n");
  // An entry is ended by its original's name alone; the other fields are left empty here and cur/a
  // is still matched.
  journal.End({"cur/a", "", "", 0, ""});
  const std::vector<JournalEntry> left = journal.Unfinished();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].original, "cur/d e");
  EXPECT_EQ(left[0].inode, 8u);
}

// A run of the earlier version stopped after the new message took the original's name and
// before it got its own: the next run renames it, keeps the original in the backup alone, and
// removes the journal.
TEST(JournalFile, AMaildirJournalOfTheOlderFormatIsFinishedByTheNextRun) {
  const testing::ScratchDir dir;
  const fs::path maildir = dir.Root() / "Maildir";
  for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(maildir / sub);
  fs::create_directories(dir.Root() / "backup" / "cur");
  // The state at the stop: the cleaned message sits under the original's name, while the original
  // waits in tmp and has a copy in the backup.
  WriteFile((maildir / "cur" / "1:2,S").string(), "Subject: new\n\ncleaned\n");
  WriteFile((maildir / "tmp" / "vantrel-1-1").string(), "Subject: old\n\noriginal\n");
  WriteFile((dir.Root() / "backup" / "cur" / "1:2,S").string(), "Subject: old\n\noriginal\n");
  struct stat status {};
  // The journal records the inode of the new message, so it can be asked for only once that file
  // has been written.
  ASSERT_EQ(stat((maildir / "cur" / "1:2,S").c_str(), &status), 0);
  WriteFile((maildir / ".vantrel-replace-journal").string(),
            "begin\tcur/1:2,S\tcur/1,S=24:2,S\ttmp/vantrel-1-1\t" + std::to_string(status.st_ino) +
                "\t" + (dir.Root() / "backup" / "cur" / "1:2,S").string() + "\n");

  Maildir store(maildir.string());
  EXPECT_EQ(store.FinishEarlierRun(dir.Path("later-backup")),
            "finished 1 replacements that an earlier run left midway");
  EXPECT_EQ(ReadFile((maildir / "cur" / "1,S=24:2,S").string()), "Subject: new\n\ncleaned\n");
  EXPECT_FALSE(fs::exists(maildir / "cur" / "1:2,S"));
  EXPECT_TRUE(fs::is_empty(maildir / "tmp"));
  EXPECT_FALSE(fs::exists(maildir / ".vantrel-replace-journal"));
  // The backup named in the journal counts, not the folder given to this run.
  EXPECT_EQ(ReadFile(dir.Path("backup/cur/1:2,S")), "Subject: old\n\noriginal\n");
}

}  // namespace
}  // namespace vantrel::stores
