// vantrel-batch must make exactly the new file (and detached files) that the engine makes
// when the window drives it with the same decisions: both run one table of cases.
#include <filesystem>

#include "batch_cases.h"

namespace vantrel::testing {
namespace {

class BatchEquivalence : public ::testing::TestWithParam<EquivalenceCase> {};

TEST_P(BatchEquivalence, NewFileAndSavedFilesEqualTheEngineRunOfTheWindow) {
  const EquivalenceCase& c = GetParam();
  const std::string mail = c.mail();
  if (mail.empty()) GTEST_SKIP() << "python3 is needed to generate the mail file";
  WalkRun window;
  const ScratchDir& dir = window.dir;
  fs::create_directory(dir.Path("out"));
  const std::string windowNew = window.Run(mail, c.decisions);
  EXPECT_EQ(window.state.Outcome, RunOutcome::Completed);
  EXPECT_FALSE(window.stops.empty()) << "the fixture must stop at attachments";
  fs::rename(dir.Path("Inbox.new"), dir.Path("window.new"));
  fs::rename(dir.Path("out"), dir.Path("window-out"));
  fs::create_directory(dir.Path("out"));

  const std::vector<std::string> args = ToolArgsFor(c, dir.Root(), "Inbox.mbx");
  const ToolResult result = RunToolOn("Inbox.mbx", args, dir);

  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(windowNew.empty());
  EXPECT_TRUE(SameBytes(ReadFile(dir.Path("Inbox.new")), windowNew)) << "the new files";
  EXPECT_TRUE(SameFiles(FilesUnder(dir.Path("out")), FilesUnder(dir.Path("window-out"))));
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchEquivalence, ::testing::ValuesIn(EquivalenceCases()),
                         CaseName);

// Every real mail file of the corpus, every attachment deleted: the tool and the window's
// engine run agree on the new file, and on whether the file can be processed at all. A
// forwarded mail is kept and walked, its own attachments deleted.
TEST(BatchCorpus, DeleteAllGivesTheWindowsNewFile) {
  const fs::path corpus = VANTREL_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no mail corpus at " << corpus;
  std::size_t kept = 0;
  auto deleteAll = [&kept](const AttachmentFound& offered) {
    kept += offered.isForwardedMail ? 1 : 0;
    return offered.isForwardedMail ? Keep() : Delete();
  };
  int compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == "MANIFEST.tsv" || name == "README.md") continue;
    SCOPED_TRACE(entry.path().string());
    WalkRun window;
    kept = 0;
    const std::string windowNew = window.RunDeciding(ReadFile(entry.path().string()), deleteAll);
    const bool completed = window.state.Outcome == RunOutcome::Completed;
    fs::remove(window.dir.Path("Inbox.new"));

    const ToolResult result = RunToolOn("Inbox.mbx", {"--delete", "Inbox.mbx"}, window.dir);
    EXPECT_EQ(result.exitCode, completed ? 0 : 2) << result.err;
    if (completed) {
      EXPECT_TRUE(SameBytes(ReadFile(window.dir.Path("Inbox.new")), windowNew)) << "the new files";
      EXPECT_TRUE(result.err.find(std::to_string(window.stops.size()) +
                                  " attachments: " + std::to_string(kept) + " kept, " +
                                  std::to_string(window.stops.size() - kept) + " deleted") !=
                  std::string::npos)
          << result.err;
    }
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace vantrel::testing
