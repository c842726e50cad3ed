// vantrel-batch over a folder of exported .eml files: each mode's copy, detached files and
// in-place replacement byte for byte, the dry run's report, and the folder's other files left
// as they are and told of.
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "batch_harness.h"
#include "named_rows.h"
#include "store_fixture.h"
#include "walk_run.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

const std::string kOne = WithFile("One");
const std::string kPlain = "From: Bob <bob@example.org>\nSubject: Plain\n\nNo file here.\n";
const std::string kNotes = "not mail\n";

std::string OneWithout(const std::string& what) {
  return kOne.substr(0, kOne.find("--B\nContent-Type: text/plain; name=")) +
         Listing("--B\n", {"milk.txt\" was " + what}) + "--B--\n";
}

struct EmlRow {
  const char* name;
  std::vector<std::string> args;  // before the folder "box"
  std::optional<Files> copy;      // box.new, nothing where none is made
  Files box;                      // the folder after the run
  Files saved;                    // below saved/ (the detach folder), the manifest left out
  Files backup;                   // below safe/box (--backup safe), the record left out
  std::string out;                // standard output, where the row checks it
};

const Files kOriginal{{"Exported One.eml", kOne}, {"PLAIN.EML", kPlain}, {"notes.txt", kNotes}};

const EmlRow kEmlRows[] = {
    {"keep",
     {"--keep"},
     Files{{"Exported One.eml", kOne}, {"PLAIN.EML", kPlain}},
     kOriginal,
     {},
     {},
     ""},
    {"delete",
     {"--delete"},
     Files{{"Exported One.eml", OneWithout("deleted")}, {"PLAIN.EML", kPlain}},
     kOriginal,
     {},
     {},
     ""},
    {"detach",
     {"--detach", "saved"},
     Files{{"Exported One.eml", OneWithout("saved in: saved/box/ and removed from mail")},
           {"PLAIN.EML", kPlain}},
     kOriginal,
     {{"box/milk.txt", "remember the milk"}},
     {},
     ""},
    {"dry run",
     {"--delete", "--dry-run"},
     std::nullopt,
     kOriginal,
     {},
     {},
     "Dry run: nothing was written.\n"
     "file  messages  would remove  bytes before  bytes after  would free\n"
     "box          2             1           329          456        -127\n"
     "1 attachments would be removed, growing the mail files by 127 bytes (127 bytes)\n"
     "\n"
     "The largest attachments it would remove:\n"
     "size in mail  message  date  sender                 attachment\n"
     "    18 bytes        1        Ann <ann@example.org>  milk.txt\n"},
    {"replace",
     {"--delete", "--replace", "--backup", "safe"},
     std::nullopt,
     {{"Exported One.eml", OneWithout("deleted")}, {"PLAIN.EML", kPlain}, {"notes.txt", kNotes}},
     {},
     {{"Exported One.eml", kOne}},
     ""},
};

Files Without(Files files, const std::string& name) {
  files.erase(name);
  return files;
}

class EmlFolder : public ::testing::TestWithParam<EmlRow> {};

TEST_P(EmlFolder, GivesTheExpectedFilesAndLeavesTheOthers) {
  const EmlRow& row = GetParam();
  ScratchDir dir;
  fs::create_directories(dir.Path("box"));
  for (const auto& [name, bytes] : kOriginal) WriteFile(dir.Path("box/" + name), bytes);
  std::vector<std::string> args = row.args;
  args.push_back("box");
  const ToolResult run = RunTool(args, dir.Root());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.err,
                       "vantrel-batch: box: taken as a folder of .eml messages; its 1 other file "
                       "is no .eml message and is left as it is\n"))
      << run.err;
  if (!row.out.empty()) {
    EXPECT_EQ(run.out, row.out);
  }

  EXPECT_EQ(Tree(dir.Path("box")), row.box);
  if (row.copy) {
    EXPECT_EQ(Tree(dir.Path("box.new")), *row.copy);
    EXPECT_TRUE(fs::equivalent(dir.Path("box/PLAIN.EML"), dir.Path("box.new/PLAIN.EML")))
        << "an unchanged message is linked";
  } else {
    EXPECT_FALSE(fs::exists(dir.Path("box.new")));
  }
  if (!row.saved.empty()) {
    EXPECT_EQ(Without(Tree(dir.Path("saved")), "vantrel-manifest.jsonl"), row.saved);
  }
  if (!row.backup.empty()) {
    EXPECT_EQ(Without(Tree(dir.Path("safe/box")), ".vantrel-replaced"), row.backup);
  }
}

INSTANTIATE_TEST_SUITE_P(BatchTool, EmlFolder, ::testing::ValuesIn(kEmlRows), RowName());

// A replace is undone by --restore-backup: each original goes back under its name, and the
// folder is byte for byte what it was.
TEST(EmlFolders, AReplaceIsRestoredFromItsBackup) {
  ScratchDir dir;
  fs::create_directories(dir.Path("box"));
  for (const auto& [name, bytes] : kOriginal) WriteFile(dir.Path("box/" + name), bytes);
  const ToolResult replace = RunTool({"--delete", "--replace", "--backup", "safe", "box"}, dir);
  ASSERT_EQ(replace.exitCode, 0) << replace.err;
  ASSERT_EQ(ReadFile(dir.Path("box/Exported One.eml")), OneWithout("deleted"));
  const ToolResult restore = RunTool({"--restore-backup", "safe/box", "box"}, dir);
  EXPECT_EQ(restore.exitCode, 0) << restore.err;
  EXPECT_TRUE(Contains(restore.err, "box: 1 originals put back")) << restore.err;
  EXPECT_EQ(Tree(dir.Path("box")), kOriginal);
}

// Only the first .eml file by name tells whether the folder is one: a folder whose first
// .eml is no message (an mbox file saved under that name) is none, and a folder with cur/
// or MH's sequences is the other kind.
TEST(EmlFolders, AreTakenByTheirFirstMessageAndNeverOverAnotherKind) {
  ScratchDir dir;
  for (const char* folder : {"mail/a", "mail/b", "mail/c"})
    fs::create_directories(dir.Path(folder));
  WriteFile(dir.Path("mail/a/1.eml"), "From - Thu Jan  1 00:00:00 2004\n" + kOne);
  WriteFile(dir.Path("mail/b/.mh_sequences"), "");
  WriteFile(dir.Path("mail/b/x.eml"), kOne);
  WriteFile(dir.Path("mail/c/x.eml"), kOne);
  const ToolResult r = RunTool({"--delete", "mail"}, dir.Root());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // a/1.eml is an mbox file of its own; b is an MH folder without messages; c is a folder of
  // .eml files.
  EXPECT_TRUE(fs::exists(dir.Path("mail/a/1.new")));
  EXPECT_FALSE(fs::exists(dir.Path("mail/a.new")));
  EXPECT_EQ(Tree(dir.Path("mail/b.new")), (Files{{".mh_sequences", ""}}));
  EXPECT_EQ(Tree(dir.Path("mail/c.new")), (Files{{"x.eml", OneWithout("deleted")}}));
}

}  // namespace
}  // namespace vantrel::testing
