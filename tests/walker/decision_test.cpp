// The decision actions: the proposed name, Detach with its answers, failed saves, and Cancel.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "decision_mail.h"
#include "named_rows.h"
#include "save_name.h"
#include "walk_run.h"

namespace vantrel {
namespace {

using testing::Crlf;
using testing::Delete;
using testing::DetachAs;
using testing::Keep;
using testing::RowName;
using testing::WalkRun;
using testing::WriteFile;

const std::string kMail = testing::DecisionMail();

struct SaveNameRow {
  const char* name;
  const char* attachment;
  const char* proposed;
};

const SaveNameRow kSaveNameRows[] = {
    {"Plain", "report.pdf", "report.pdf"},
    {"FoldersUp", "../../etc/passwd", "passwd"},
    {"WindowsPath", "C:\\Users\\ann\\photo.jpg", "photo.jpg"},
    {"ControlCharacters", "tab\there\x7F.txt", "tab_here_.txt"},
    {"Empty", "", "attachment"},
    {"OnlyAFolder", "dir/..", "attachment"},
#ifdef _WIN32
    {"WindowsForbidden", "a:b<c>\"d|e?f*.txt", "a_b_c__d_e_f_.txt"},
#else
    {"Colon", "a:b.txt", "a:b.txt"},
#endif
};

class ProposedName : public ::testing::TestWithParam<SaveNameRow> {};

TEST_P(ProposedName, HasNoFolderAndNoForbiddenCharacters) {
  EXPECT_EQ(ProposedSaveName(GetParam().attachment), GetParam().proposed);
}

INSTANTIATE_TEST_SUITE_P(Decision, ProposedName, ::testing::ValuesIn(kSaveNameRows), RowName());

TEST(Decision, ProposedSaveNameKeepsTheExtensionOfALongName) {
  // 100 CJK characters are 300 bytes: more than a file name may have. The name keeps its
  // extension and is cut between characters.
  std::string cjk;
  for (int i = 0; i < 100; ++i) cjk += "\xE5\xA0\xB1";
  const std::string shortened = ProposedSaveName(cjk + ".pdf");
  EXPECT_EQ(shortened, cjk.substr(0, 195) + ".pdf");
  EXPECT_LE(shortened.size(), 200u);
}

TEST(Decision, DetachOverwritesOnlyWhenToldAndSavesTheDecodedBody) {
  WalkRun run;
  WriteFile(run.dir.Path("q.txt"), "old");
  run.Start(kMail);
  ASSERT_EQ(run.state.State, RunState::Waiting);

  EXPECT_FALSE(run.Decide(DetachAs("q.txt")));
  EXPECT_EQ(run.detached.refusal, DetachRefusal::Exists);
  EXPECT_EQ(run.Saved("q.txt"), "old");
  EXPECT_EQ(run.state.State, RunState::Waiting);

  testing::Decision overwrite = DetachAs("q.txt");
  overwrite.overwrite = Overwrite::Yes;
  EXPECT_TRUE(run.Decide(overwrite));
  // Quoted-printable decoded: the soft line break joins the lines, and the line end before
  // the delimiter belongs to the delimiter.
  EXPECT_EQ(run.Saved("q.txt"), "caf\xE9 au lait");

  EXPECT_TRUE(run.Decide(Delete()));
  EXPECT_EQ(run.state.Outcome, RunOutcome::Completed);
  // The file's name follows the folder: it is not the attachment's.
  EXPECT_NE(run.NewFile().find("Attachment \"dir/q_.txt\" was saved in: " + run.Folder() +
                               " as \"q.txt\" and removed from mail"),
            std::string::npos);
  EXPECT_NE(run.NewFile().find("Attachment \"h.bin\" was deleted"), std::string::npos);
  // Only what was carried out is reported, each before the walk goes on.
  EXPECT_EQ(run.listener.log,
            (std::vector<std::string>{"files opened", "message 1", "part", "named dir/q_.txt",
                                      "offered dir/q_.txt", "detached to " + run.dir.Path("q.txt"),
                                      "part", "named h.bin", "offered h.bin", "deleted", "end"}));
}

// A link to nowhere is a name taken too: without leave to overwrite, the file is neither
// written through the link (outside the folder chosen) nor put in the link's place.
TEST(Decision, DetachWithoutOverwriteNeverWritesThroughALinkToNowhere) {
  WalkRun run;
  std::filesystem::create_directory(run.dir.Path("elsewhere"));
  std::filesystem::create_symlink(run.dir.Path("elsewhere/target.txt"), run.dir.Path("q.txt"));
  run.Start(kMail);

  EXPECT_FALSE(run.Decide(DetachAs("q.txt")));
  EXPECT_EQ(run.detached.refusal, DetachRefusal::Exists);
  EXPECT_FALSE(std::filesystem::exists(run.dir.Path("elsewhere/target.txt")));
  EXPECT_TRUE(std::filesystem::is_symlink(run.dir.Path("q.txt")));
  EXPECT_EQ(run.state.State, RunState::Waiting);
  run.Decide(Keep());
  run.Decide(Keep());
  EXPECT_EQ(run.NewFile(), kMail);
}

struct FailingTarget {
  const char* name;
  const char* target;  // inside the scratch folder unless absolute
  const char* reason;
};

const FailingTarget kFailingTargets[] = {
    {"NoSuchFolder", "no such folder/q.txt", "No such file or directory"},
    {"FullDisk", "/dev/full", "No space left on device"},
};

class FailedSave : public ::testing::TestWithParam<FailingTarget> {};

TEST_P(FailedSave, TellsTheReasonAndLeavesTheAttachmentUndecided) {
  const FailingTarget& row = GetParam();
  if (row.target[0] == '/' && !std::filesystem::exists(row.target)) {
    GTEST_SKIP() << row.target << " is not here";
  }
  WalkRun run;
  run.Start(kMail);
  const std::string path = row.target[0] == '/' ? row.target : run.dir.Path(row.target);
  const DetachOutcome outcome = DetachTo(run.state, path, Overwrite::Yes);  // /dev/full exists
  EXPECT_EQ(outcome.result, DecisionResult::StillWaiting);
  EXPECT_EQ(outcome.refusal, DetachRefusal::WriteFailed);
  ASSERT_EQ(run.state.State, RunState::Waiting);
  EXPECT_NE(outcome.reason.find(row.reason), std::string::npos) << outcome.reason;
  // The attachment is still there, from its first line.
  run.Decide(Keep());
  run.Decide(Keep());
  EXPECT_EQ(run.NewFile(), kMail);
}

INSTANTIATE_TEST_SUITE_P(Decision, FailedSave, ::testing::ValuesIn(kFailingTargets), RowName());

// A detached file is no more open to others than the mail file it came from, nor than the
// umask lets it be: private mail gives private files, and a file that was there (0666) is
// narrowed too. Its owner may always read and write it.
struct FileModeRow {
  const char* name;
  mode_t mail;
  mode_t umask;
  mode_t detached;
  mode_t overwritten;
};

const FileModeRow kFileModeRows[] = {
    {"PrivateMail", 0600, 022, 0600, 0600},
    {"ReadableMail", 0644, 022, 0644, 0644},
    {"OpenMailUnderUmask", 0666, 022, 0644, 0666},
    {"GroupMailUnderGroupUmask", 0660, 027, 0640, 0660},
    {"ReadOnlyMail", 0444, 022, 0644, 0644},
    {"PrivateReadOnlyMail", 0400, 022, 0600, 0600},
};

class DetachedFileMode : public ::testing::TestWithParam<FileModeRow> {};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

TEST_P(DetachedFileMode, IsNoMoreOpenThanTheMailFile) {
  const FileModeRow& row = GetParam();
  WalkRun run;
  WriteFile(run.MailPath(), kMail);
  ASSERT_EQ(chmod(run.MailPath().c_str(), row.mail), 0);
  WriteFile(run.dir.Path("h.bin"), "old");
  ASSERT_EQ(chmod(run.dir.Path("h.bin").c_str(), 0666), 0);
  const mode_t saved = umask(row.umask);
  StartProcessingRun(run.state, run.MailPath());
  testing::Decision overwrite = DetachAs("h.bin");
  overwrite.overwrite = Overwrite::Yes;
  const bool detached = run.Decide(DetachAs("q.txt")) && run.Decide(overwrite);
  umask(saved);
  ASSERT_TRUE(detached);
  EXPECT_EQ(run.Saved("h.bin"), "Hello");
  EXPECT_EQ(ModeOf(run.dir.Path("q.txt")), row.detached);
  EXPECT_EQ(ModeOf(run.dir.Path("h.bin")), row.overwritten) << "the file that was there";
}

INSTANTIATE_TEST_SUITE_P(Decision, DetachedFileMode, ::testing::ValuesIn(kFileModeRows), RowName());

TEST(Decision, CancelEndsTheRunWhereItStood) {
  WalkRun run;
  run.Start(kMail);
  run.Decide(Delete());
  CancelRun(run.state);
  EXPECT_EQ(run.state.Outcome, RunOutcome::Cancelled);
  ASSERT_TRUE(run.listener.end.has_value());
  EXPECT_EQ(run.listener.end->outcome, RunOutcome::Cancelled);
  EXPECT_EQ(run.listener.end->messages, 1);
  EXPECT_EQ(run.NewFile(), Crlf("From - Mon Jan 12 10:00:00 2004\n"
                                "Content-Type: multipart/mixed; boundary=\"B\"\n"
                                "\n"));
  EXPECT_EQ(CarryOut(run.state, DecisionChoice::Keep), DecisionResult::NotWaiting);
  EXPECT_EQ(DetachTo(run.state, run.dir.Path("h.bin"), Overwrite::No).result,
            DecisionResult::NotWaiting);
}

}  // namespace
}  // namespace vantrel
