// Scratch folders of runs that were killed are removed by the next run; a live run's stay.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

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

// A downloaded message is written as a new file of the scratch folder: never through a link
// planted at its name, never over a file already there.
TEST(ScratchFolder, WritesANewFileAndNeitherThroughALinkNorOverAFile) {
  const fs::path root =
      fs::path(::testing::TempDir()) / ("scratch-write-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const ScratchFolder scratch(root.string());
  ASSERT_FALSE(scratch.Path().empty());

  const std::string path = scratch.WriteNewFile("message", "bytes\r\n");
  EXPECT_EQ(path, (fs::path(scratch.Path()) / "message").string());
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  char read[16] = {};
  EXPECT_EQ(std::fread(read, 1, sizeof read, file), 7u);
  std::fclose(file);
  EXPECT_EQ(std::string(read, 7), "bytes\r\n");
  EXPECT_EQ(scratch.WriteNewFile("message", "again"), "");

  const fs::path target = root / "elsewhere";
  fs::create_symlink(target, fs::path(scratch.Path()) / "linked");
  EXPECT_EQ(scratch.WriteNewFile("linked", "bytes"), "");
  EXPECT_FALSE(fs::exists(target));
  fs::remove_all(root);
}

}  // namespace
}  // namespace vantrel::imap
