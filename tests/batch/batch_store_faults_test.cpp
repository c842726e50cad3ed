// vantrel-batch over Maildir and MH folders as mail programs and other tools leave them:
// messages moved or deleted while the run goes on, message files of mode 0444, names at the
// file system's limit, and folders that look almost like stores.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "batch_harness.h"
#include "store_fixture.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPlain = "From: Bob <bob@example.org>\nSubject: Plain\n\nNo file here.\n";

void Write(const ScratchDir& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(fs::path(dir.Path(name)).parent_path());
  WriteFile(dir.Path(name), bytes);
}

std::set<std::string> Names(const std::map<std::string, std::string>& tree) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : tree) names.insert(name);
  return names;
}

bool FileRemoved(const std::string& bytes) {
  return bytes.find("remember the milk") == std::string::npos &&
         bytes.find("\"milk.txt\" was deleted") != std::string::npos;
}

// Message 1 is walked first; right after it a mail program flags it (renames it), reads
// message 2 (new/ to cur/) and expunges message 3. Message 4 stays as it is.
void WriteMovedMaildir(const ScratchDir& dir, const std::string& box, const std::string& first) {
  Write(dir, box + "/cur/1:2,S", first);
  Write(dir, box + "/new/2", WithFile("Two"));
  Write(dir, box + "/cur/3:2,S", WithFile("Three"));
  Write(dir, box + "/cur/4:2,S", WithFile("Four"));
  fs::create_directories(dir.Path(box + "/tmp"));
}
const std::string kMoves =
    "VANTREL_BATCH_TEST_MOVE_DURING_RUN=cur/1:2,S>cur/1:2,RS|new/2>cur/2:2,S|cur/3:2,S>";

TEST(StoreFaults, AMessageMovedOrDeletedDuringTheRunIsLeftForTheNextRun) {
  ScratchDir dir;
  WriteMovedMaildir(dir, "box", kPlain);
  const ToolResult copy = RunTool({"--delete", "--jobs", "1", "box"}, dir.Root(), {kMoves});
  EXPECT_EQ(copy.exitCode, 0) << copy.err;
  for (const char* name : {"box/cur/1:2,S", "box/new/2", "box/cur/3:2,S"})
    EXPECT_TRUE(Contains(copy.err, std::string(name) +
                                       ": moved or deleted by a mail program during the run; "
                                       "left for the next run (the copy does not hold it)\n"));
  EXPECT_TRUE(Contains(copy.err,
                       "3 messages moved or deleted by a mail program during the run were left "
                       "for the next run; the copy does not hold them"));
  EXPECT_TRUE(Contains(copy.err, "done, 3 left for the next run"));
  EXPECT_EQ(copy.err.find("error"), std::string::npos) << copy.err;
  const auto copied = Tree(dir.Path("box.new"));
  EXPECT_EQ(Names(copied), std::set<std::string>{"cur/4:2,S"});
  EXPECT_TRUE(FileRemoved(copied.at("cur/4:2,S")));

  // In place: the moved messages are not replaced, and the next run takes them.
  WriteMovedMaildir(dir, "mail", WithFile("One"));
  const ToolResult replace = RunTool(
      {"--delete", "--replace", "--backup", "safe", "--jobs", "1", "mail"}, dir.Root(), {kMoves});
  EXPECT_EQ(replace.exitCode, 0) << replace.err;
  for (const char* name : {"mail/cur/1:2,S", "mail/new/2", "mail/cur/3:2,S"})
    EXPECT_TRUE(Contains(replace.err, std::string(name) +
                                          ": moved or deleted by a mail program during the "
                                          "run; left for the next run\n"));
  EXPECT_TRUE(Contains(replace.err, "replaced, 3 left for the next run"));
  EXPECT_EQ(ReadFile(dir.Path("mail/cur/1:2,RS")), WithFile("One"));
  EXPECT_EQ(ReadFile(dir.Path("mail/cur/2:2,S")), WithFile("Two"));
  // With the record of what was put in place, for --restore-backup.
  EXPECT_EQ(Names(Tree(dir.Path("safe"))),
            (std::set<std::string>{"mail/.vantrel-replaced", "mail/cur/4:2,S"}));
  const ToolResult next =
      RunTool({"--delete", "--replace", "--backup", "safe", "--quiet", "mail"}, dir.Root());
  EXPECT_EQ(next.exitCode, 0) << next.err;
  const auto now = Tree(dir.Path("mail"));
  EXPECT_EQ(now.size(), 3u);
  for (const auto& [name, bytes] : now) EXPECT_TRUE(FileRemoved(bytes)) << name;

  // An MH message removed by a mail program.
  Write(dir, "mh/.mh_sequences", "unseen: 2\n");
  Write(dir, "mh/1", WithFile("One"));
  Write(dir, "mh/2", WithFile("Two"));
  const ToolResult mh = RunTool({"--delete", "--jobs", "1", "mh"}, dir.Root(),
                                {"VANTREL_BATCH_TEST_MOVE_DURING_RUN=2>"});
  EXPECT_EQ(mh.exitCode, 0) << mh.err;
  EXPECT_TRUE(Contains(mh.err, "mh/2: moved or deleted by a mail program during the run"));
  EXPECT_EQ(Names(Tree(dir.Path("mh.new"))), (std::set<std::string>{".mh_sequences", "1"}));
}

// Taking out a small file makes a message larger (the listing is longer than the file), so
// its size field grows a digit: a name at the limit of 255 bytes is then too long unless
// its unique part is shortened.
TEST(StoreFaults, AMessageWhoseNameIsAtTheLimitGoesIntoTheCopyWithItsFlags) {
  ScratchDir dir;
  std::string message = WithFile("One");
  message.insert(message.find("See the file.\n"), std::string(899 - message.size(), '.') + "\n");
  ASSERT_EQ(message.size(), 900u);
  const std::string tail = ",S=900:2,S";
  const std::string name = "1700000000.M1P1." + std::string(255 - 16 - tail.size(), 'h') + tail;
  ASSERT_EQ(name.size(), 255u);
  Write(dir, "box/cur/" + name, message);
  fs::create_directories(dir.Path("box/new"));
  const ToolResult r = RunTool({"--delete", "box"}, dir.Root());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const auto copied = Tree(dir.Path("box.new"));
  ASSERT_EQ(copied.size(), 1u) << r.err;
  const auto& [path, bytes] = *copied.begin();
  const std::string copiedName = fs::path(path).filename().string();
  EXPECT_TRUE(FileRemoved(bytes));
  EXPECT_EQ(copiedName.size(), 255u) << copiedName;
  EXPECT_EQ(copiedName.rfind("1700000000.M1P1.hhh", 0), 0u) << copiedName;
  EXPECT_TRUE(copiedName.ends_with(",S=" + std::to_string(bytes.size()) + ":2,S")) << copiedName;
}

// A Maildir a delivery agent made (new/ and tmp/, no cur/ yet) is one, whose copy gets the
// whole layout; what looks like mail but is not taken whole is told with the reason.
TEST(StoreFaults, FoldersNearlyStoresAreTakenOrToldWhyNot) {
  ScratchDir dir;
  Write(dir, "mail/delivered/new/1700000000.M1P1.host", WithFile("Delivered"));
  fs::create_directories(dir.Path("mail/delivered/tmp"));
  Write(dir, "mail/fetched/new/1700000001.M1P1.host", WithFile("Fetched"));
  Write(dir, "mail/mixed/cur/1:2,S", WithFile("Maildir"));
  fs::create_directories(dir.Path("mail/mixed/new"));
  Write(dir, "mail/mixed/1", WithFile("MH one"));
  Write(dir, "mail/mixed/2", kPlain);
  const ToolResult r = RunTool({"--delete", "mail"}, dir.Root());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.err,
                       "vantrel-batch: mail/fetched: not taken as a Maildir: it has new/ but "
                       "neither cur/ nor tmp/ (a Maildir has all three: make cur/ and tmp/ in it "
                       "to have it taken)\n"));
  EXPECT_TRUE(Contains(r.err,
                       "vantrel-batch: mail/mixed: taken as a Maildir; its 2 numbered files "
                       "beside cur/ and new/ look like MH messages and are not walked"));
  const std::string copy = dir.Path("mail/delivered.new");
  for (const char* sub : {"cur", "new", "tmp"})
    EXPECT_TRUE(fs::is_directory(copy + "/" + sub)) << sub;
  const auto copied = Tree(copy);
  ASSERT_EQ(copied.size(), 1u) << r.err;
  EXPECT_TRUE(FileRemoved(copied.begin()->second));
  EXPECT_EQ(fs::path(copied.begin()->first).parent_path(), "new");
  EXPECT_EQ(Names(Tree(dir.Path("mail/mixed.new"))), std::set<std::string>{"cur/1:2,S"});
  EXPECT_FALSE(fs::exists(dir.Path("mail/fetched.new")));
}

// Run as root, the tool goes through setpriv as this user, for whom the modes hold.
constexpr uid_t kNobody = 65534;
std::vector<std::string> Unprivileged(const ScratchDir& dir) {
  if (geteuid() != 0) return {};
  for (const auto& entry : fs::recursive_directory_iterator(dir.Root()))
    EXPECT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
  EXPECT_EQ(chown(dir.Root().c_str(), kNobody, kNobody), 0);
  return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

TEST(StoreFaults, MessageFilesOfMode0444AreWrittenIntoTheCopyAndInPlace) {
  ScratchDir dir;
  Write(dir, "box/cur/1:2,S", WithFile("One"));
  Write(dir, "box/new/2", WithFile("Two"));
  fs::create_directories(dir.Path("box/tmp"));
  for (const char* name : {"box/cur/1:2,S", "box/new/2"})
    fs::permissions(dir.Path(name), fs::perms(0444));
  const std::vector<std::string> as = Unprivileged(dir);

  const ToolResult copy = RunTool({"--delete", "box"}, dir.Root(), {}, as);
  EXPECT_EQ(copy.exitCode, 0) << copy.err;
  const auto copied = Tree(dir.Path("box.new"));
  EXPECT_EQ(Names(copied), (std::set<std::string>{"cur/1:2,S", "new/2"}));
  for (const auto& [name, bytes] : copied) {
    EXPECT_TRUE(FileRemoved(bytes)) << name;
    EXPECT_EQ(fs::status(dir.Path("box.new/" + name)).permissions(), fs::perms(0444)) << name;
  }

  const ToolResult replace =
      RunTool({"--delete", "--replace", "--backup", "safe", "box"}, dir.Root(), {}, as);
  EXPECT_EQ(replace.exitCode, 0) << replace.err;
  const auto now = Tree(dir.Path("box"));
  EXPECT_EQ(now.size(), 2u);
  for (const auto& [name, bytes] : now) EXPECT_TRUE(FileRemoved(bytes)) << name;
}

TEST(StoreFaults, ACopyThatHoldsNoMessageSaysSo) {
  ScratchDir dir;
  fs::create_directories(dir.Path("empty/cur"));
  fs::create_directories(dir.Path("empty/new"));
  const ToolResult empty = RunTool({"--delete", "empty"}, dir.Root());
  EXPECT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_TRUE(Contains(empty.err, "folder 0 bytes (0 bytes), the copy empty.new holds no message"));

  if (geteuid() != 0) GTEST_SKIP() << "a message of another user needs root to be made";
  // A message of another user that this one may neither read nor link: not in the copy.
  Write(dir, "box/cur/1:2,S", WithFile("One"));
  fs::create_directories(dir.Path("box/new"));
  const std::vector<std::string> as = Unprivileged(dir);
  ASSERT_EQ(chown(dir.Path("box/cur/1:2,S").c_str(), 0, 0), 0);
  fs::permissions(dir.Path("box/cur/1:2,S"), fs::perms(0600));
  const ToolResult r = RunTool({"--delete", "box"}, dir.Root(), {}, as);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_TRUE(Contains(r.err, "the copy box.new holds no message")) << r.err;
}

}  // namespace
}  // namespace vantrel::testing
