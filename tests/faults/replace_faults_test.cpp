// --replace when things go wrong: a full disk during the run leaves the mail file, its index
// and the folder as they were; a kill at any moment leaves every mail file whole (the
// original or the complete new file) and every original either in place or in the backup.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "fault_harness.h"
#include "profile_tree.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

#ifdef VANTREL_BATCH_EXE
TEST(ReplaceOnAFullDisk, LeavesTheMailFileAndItsIndexInPlaceAndUntouched) {
  ScratchDir dir;
  const ProfileTree tree = MakeProfileTree(dir.Root());
  // About 200 KB of mail: even with every attachment deleted the new file runs past 8 KB.
  const std::string inbox = tree.mailFiles[2];
  WriteFile(dir.Path(inbox), MailOf(7, 120, kClientSeparator));
  const std::uint64_t checksum = FileChecksum(dir.Path(inbox));
  const std::string index = ReadFile(dir.Path(inbox + ".msf"));

  const BatchResult r =
      RunBatch(dir, {"--delete", "--replace", "--backup", "safe", inbox}, 8 * 1024);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_EQ(r.err.find("replaced"), std::string::npos) << r.err;
  EXPECT_EQ(FileChecksum(dir.Path(inbox)), checksum);
  EXPECT_EQ(ReadFile(dir.Path(inbox + ".msf")), index);
  EXPECT_FALSE(fs::exists(dir.Path("safe")));
}

pid_t StartBatch(const ScratchDir& dir, const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.Root().c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    setenv("TZ", "UTC", 1);
    std::vector<char*> argv{const_cast<char*>(VANTREL_BATCH_EXE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VANTREL_BATCH_EXE, argv.data());
    _exit(127);
  }
  return pid;
}

// One file after another, so that the moments of their replacing spread over the run.
const std::vector<std::string> kReplaceArgs = {"--delete", "--replace", "--backup", "safe",
                                               "--jobs",   "1",         "prof",     "Takeout"};

// Checks the tree after a run that may have been killed; how many files were replaced.
int CheckWholeAndKept(const ScratchDir& dir, const ProfileTree& tree,
                      const std::map<std::string, std::string>& originals,
                      const std::map<std::string, std::string>& newFiles,
                      const std::map<std::string, std::string>& indexes) {
  int replaced = 0;
  for (const std::string& mail : tree.mailFiles) {
    SCOPED_TRACE(mail);
    const std::string backup = dir.Path("safe/" + mail);
    EXPECT_TRUE(fs::exists(dir.Path(mail))) << "the mail file's name holds a file at every moment";
    const std::string now = ReadFile(dir.Path(mail));
    const bool isNew = now == newFiles.at(mail);
    EXPECT_TRUE(isNew || now == originals.at(mail)) << "neither the original nor the new file";
    if (fs::exists(backup)) {
      EXPECT_EQ(ReadFile(backup), originals.at(mail));
    }
    if (isNew) {
      ++replaced;
      EXPECT_TRUE(fs::exists(backup)) << "the original is neither in place nor in the backup";
    }
    const auto index = indexes.find(mail);
    if (index == indexes.end()) continue;
    const bool inPlace = fs::exists(dir.Path(mail + ".msf"));
    const bool inBackup = fs::exists(backup + ".msf");
    EXPECT_TRUE(inPlace || inBackup) << "the index is lost";
    if (inPlace) {
      EXPECT_EQ(ReadFile(dir.Path(mail + ".msf")), index->second);
    }
    if (inBackup) {
      EXPECT_EQ(ReadFile(backup + ".msf"), index->second);
    }
    if (isNew) {
      EXPECT_FALSE(inPlace) << "the old index beside the new file";
    }
  }
  return replaced;
}

TEST(ReplaceKilled, EveryMailFileIsWholeAndEveryOriginalKeptWhereverTheKillLands) {
  std::map<std::string, std::string> originals;
  std::map<std::string, std::string> newFiles;
  std::map<std::string, std::string> indexes;
  ProfileTree tree;
  std::chrono::duration<double> wholeRun{};
  {
    ScratchDir reference;
    tree = MakeProfileTree(reference.Root());
    for (const std::string& mail : tree.mailFiles) {
      originals[mail] = ReadFile(reference.Path(mail));
      if (fs::exists(reference.Path(mail + ".msf")))
        indexes[mail] = ReadFile(reference.Path(mail + ".msf"));
    }
    const auto start = std::chrono::steady_clock::now();
    const BatchResult r = RunBatch(reference, kReplaceArgs);
    wholeRun = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const std::string& mail : tree.mailFiles) newFiles[mail] = ReadFile(reference.Path(mail));
    EXPECT_EQ(CheckWholeAndKept(reference, tree, originals, newFiles, indexes),
              static_cast<int>(tree.mailFiles.size()));
  }

  // The kills sweep the whole run, from before the first file to after the last.
  constexpr int kRuns = 60;
  std::mt19937 random(20231002);
  std::uniform_real_distribution<double> jitter(0.0, 1.0);
  std::map<int, int> replacedCounts;
  for (int run = 0; run < kRuns; ++run) {
    ScratchDir dir;
    MakeProfileTree(dir.Root());
    const double at = (run + jitter(random)) / kRuns * wholeRun.count();
    const pid_t pid = StartBatch(dir, kReplaceArgs);
    std::this_thread::sleep_for(std::chrono::duration<double>(at));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    SCOPED_TRACE("killed after " + std::to_string(at * 1000) + " ms");
    ++replacedCounts[CheckWholeAndKept(dir, tree, originals, newFiles, indexes)];
    if (HasFailure()) break;
  }
  std::string spread;
  for (const auto& [replaced, runs] : replacedCounts)
    spread += std::to_string(replaced) + " replaced: " + std::to_string(runs) + " runs; ";
  RecordProperty("spread", spread);
  std::printf("kills: %s\n", spread.c_str());
}
#endif

}  // namespace
}  // namespace vantrel::testing
