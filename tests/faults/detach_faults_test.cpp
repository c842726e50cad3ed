// A detach that cannot be carried out: the user is told the path and the reason, nothing is
// left at the path, and the attachment stays in the mail. Root ignores permissions, so the
// read-only folder is skipped for root; every other case fails whoever runs the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "fault_harness.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// The reason the platform gives for creating `path`, as the user must be told it.
std::string CreateFailure(const std::string& path) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file != nullptr) {
    std::fclose(file);
    std::remove(path.c_str());
    return {};
  }
  return std::strerror(errno);
}

struct FailingTarget {
  const char* name;
  std::string (*path)(const ScratchDir& dir);
};

// A failure names the case, not the bytes of its record.
void PrintTo(const FailingTarget& c, std::ostream* os) {
  *os << c.name;
}

const FailingTarget kTargets[] = {
    {"AFileWhereTheFolderShouldBe",
     [](const ScratchDir& dir) {
       WriteFile(dir.Path("plain"), "a file, not a folder");
       return dir.Path("plain/photo.jpg");
     }},
    {"AFolderOfTheSystemNoOneMayWrite",
     [](const ScratchDir&) { return std::string("/sys/vantrel-detach-test.jpg"); }},
    {"ANameOverTheLimitOfTheFileSystem",
     [](const ScratchDir& dir) { return dir.Path(std::string(256, 'n') + ".jpg"); }},
    {"AReadOnlyFolder",
     [](const ScratchDir& dir) {
       fs::create_directory(dir.Path("read-only"));
       fs::permissions(dir.Path("read-only"), fs::perms::owner_read | fs::perms::owner_exec);
       return dir.Path("read-only/photo.jpg");
     }},
};

class DetachFault : public ::testing::TestWithParam<FailingTarget> {};

TEST_P(DetachFault, TellsTheReasonAndKeepsTheAttachmentInTheMail) {
  WalkRun run;
  const std::string mail = OneAttachmentMessage("photo.jpg");
  const std::string path = GetParam().path(run.dir);
  const std::string reason = CreateFailure(path);
  if (reason.empty()) GTEST_SKIP() << path << " can be created here (root ignores permissions)";

  run.Start(mail);
  ASSERT_EQ(run.state.State, RunState::Waiting);
  EXPECT_FALSE(run.Decide(DetachAs(path))) << "the attachment must stay on display";

  EXPECT_EQ(run.detached.refusal, DetachRefusal::WriteFailed);
  EXPECT_NE(run.detached.reason.find(reason), std::string::npos) << run.detached.reason;
  std::error_code error;
  EXPECT_FALSE(fs::exists(path, error));

  // Still undecided: Delete would remove it, Keep copies it whole.
  EXPECT_TRUE(run.Decide(Keep()));
  EXPECT_EQ(run.state.Outcome, RunOutcome::Completed);
  EXPECT_EQ(run.NewFile(), mail);
  EXPECT_EQ(ReadFile(run.MailPath()), mail);
}

INSTANTIATE_TEST_SUITE_P(Targets, DetachFault, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::testing
