// Scratch folders of runs that were killed are removed by the next run; a live run's stay.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "scratch_folder.h"

namespace vantrel::imap {
namespace {

namespace fs = std::filesystem;

TEST(ScratchFolder, RemovesWhatAKilledRunLeftAndKeepsALiveOne) {
  const fs::path root = fs::path(::testing::TempDir()) / "scratch-left-overs";
  fs::remove_all(root);
  fs::create_directories(root);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);  // a process id that no longer runs
  const fs::path dead = root / (".vantrel-message-" + std::to_string(child) + "-abcdef");
  const fs::path live = root / (".vantrel-message-" + std::to_string(getpid()) + "-abcdef");
  const fs::path other = root / ".vantrel-message-abcdef";  // no process id: left alone
  for (const fs::path& p : {dead, live, other}) fs::create_directories(p / "inside");
  {
    const ScratchFolder scratch(root.string());
    ASSERT_FALSE(scratch.Path().empty());
    EXPECT_TRUE(fs::is_directory(scratch.Path()));
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace vantrel::imap
