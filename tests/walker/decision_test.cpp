// The decision actions: the proposed name, Detach with its answers, failed saves, and Cancel.
#include <gtest/gtest.h>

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
  EXPECT_NE(run.NewFile().find(".txt\" was saved in: " + run.Folder() + " and removed from mail"),
            std::string::npos);
  EXPECT_NE(run.NewFile().find("Attachment \"h.bin\" was deleted"), std::string::npos);
  // Only what was carried out is reported, each before the walk goes on.
  EXPECT_EQ(run.listener.log,
            (std::vector<std::string>{"files opened", "message 1", "part", "named dir/q_.txt",
                                      "offered dir/q_.txt", "detached to " + run.dir.Path("q.txt"),
                                      "part", "named h.bin", "offered h.bin", "deleted", "end"}));
}

TEST(Decision, FailedSaveTellsTheReasonAndLeavesTheAttachmentUndecided) {
  const std::string missing = "no such folder/q.txt";
  std::vector<std::string> targets = {missing};
  if (std::filesystem::exists("/dev/full")) targets.push_back("/dev/full");
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    WalkRun run;
    run.Start(kMail);
    const std::string path = target[0] == '/' ? target : run.dir.Path(target);
    const DetachOutcome outcome = DetachTo(run.state, path, Overwrite::Yes);  // /dev/full exists
    EXPECT_EQ(outcome.result, DecisionResult::StillWaiting);
    EXPECT_EQ(outcome.refusal, DetachRefusal::WriteFailed);
    ASSERT_EQ(run.state.State, RunState::Waiting);
    EXPECT_NE(outcome.reason.find(target[0] == '/' ? "No space left on device"
                                                   : "No such file or directory"),
              std::string::npos)
        << outcome.reason;
    // The attachment is still there, from its first line.
    run.Decide(Keep());
    run.Decide(Keep());
    EXPECT_EQ(run.NewFile(), kMail);
  }
}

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
