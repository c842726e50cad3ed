// vantrel-batch over whole folders: which files are taken, the output in file order at any
// --jobs, a folder per mail file for detached attachments, the worst status of all files;
// and --replace: the new files in place, the originals and their indexes in the backup,
// refused while the profile is in use, and not done for a mail file changed during its run.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>

#include "batch_harness.h"
#include "profile_tree.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// Every file below `root` with its bytes, by its path relative to `root`.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  // Paths are keyed relative to the root, so two snapshots of the same tree compare with a plain
  // ==. Folders are left out, so an empty one does not show.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().lexically_relative(root).string();
    // rfind from position 0 matches only at the start of the relative path, so a .tool- file
    // deeper in the tree would still be counted.
    if (name.rfind(".tool-", 0) != 0) files[name] = ReadFile(entry.path().string());
  }
  return files;
}

// stem() drops only the last extension: Inbox gives Inbox.new, and two/Work.2019 gives
// two/Work.new. Names that differ only in that extension therefore share one new file.
std::string NewFileOf(const std::string& mailFile) {
  const fs::path p(mailFile);
  return (p.parent_path() / p.stem()).string() + ".new";
}

// The new file of each mail file as a run over that one file alone makes it.
std::map<std::string, std::string> NewFilesOneByOne(const ProfileTree& tree,
                                                    const std::vector<std::string>& mode) {
  // The keys are the entries of tree.mailFiles as they stand, and ReadFile opens those same
  // strings, so callers first turn the relative paths into full ones.
  std::map<std::string, std::string> expected;
  for (const std::string& mail : tree.mailFiles) {
    // A scratch folder per mail file keeps the runs apart: each copy is called m, and its result
    // is m.new.
    ScratchDir single;
    WriteFile(single.Path("m"), ReadFile(mail));
    std::vector<std::string> args = mode;
    args.push_back("m");
    const ToolResult r = RunTool(args, single);
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    expected[mail] = ReadFile(single.Path("m.new"));
  }
  return expected;
}

// Each test gets its own freshly built profile tree. The originals are read before the tool has
// run and are keyed by relative path, like tree_.mailFiles, so a test can still compare with them
// after the files were replaced.
class ProfileFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = MakeProfileTree(dir_.Root());
    for (std::string& mail : tree_.mailFiles) originals_[mail] = ReadFile(dir_.Path(mail));
  }
  std::string Path(const std::string& relative) const { return dir_.Path(relative); }

  ScratchDir dir_;
  ProfileTree tree_;
  std::map<std::string, std::string> originals_;
};

TEST_F(ProfileFolders, TakesEveryMailFileByItsFirstLineAndKeepsFileOrderAtAnyJobs) {
  const std::map<std::string, std::string> before = Snapshot(dir_.Root());
  // The tool is given relative paths and prints them, while the reference runs read the files
  // directly; hence a second tree with full paths beside tree_.
  ProfileTree byPath = tree_;
  for (std::string& mail : byPath.mailFiles) mail = Path(mail);
  const std::map<std::string, std::string> expected = NewFilesOneByOne(byPath, {"--delete"});

  const ToolResult one = RunTool({"--delete", "--jobs", "1", "prof", "Takeout"}, dir_);
  ASSERT_EQ(one.exitCode, 0) << one.err;
  // Starting from the earlier snapshot makes the comparison cover the whole tree: a changed
  // original or a stray extra file fails it just as a wrong new file does.
  std::map<std::string, std::string> wanted = before;
  for (const std::string& mail : tree_.mailFiles) wanted[NewFileOf(mail)] = expected.at(Path(mail));
  EXPECT_EQ(Snapshot(dir_.Root()), wanted) << "exactly one new file per mail file";

  // The new files of the first run now lie beside the mail files. The same tree and the same
  // output show that they are not taken as mail files themselves.
  const ToolResult four = RunTool({"--delete", "--jobs", "4", "prof", "Takeout"}, dir_);
  ASSERT_EQ(four.exitCode, 0) << four.err;
  EXPECT_EQ(Snapshot(dir_.Root()), wanted);
  EXPECT_EQ(four.err, one.err) << "the output does not depend on --jobs";

  // Each file's lines together, in the order of the files; then the table in that order.
  std::size_t at = 0;
  for (const std::string& mail : tree_.mailFiles) {
    // Each search starts where the last one matched, so a file reported out of order is not found.
    const std::size_t found = one.err.find("vantrel-batch: " + mail + ": ", at);
    ASSERT_NE(found, std::string::npos) << mail << " in\n" << one.err;
    at = found;
  }
  for (const std::string& mail : tree_.mailFiles) {
    // Still searching from the last file's line, so the table has to come after all of those
    // lines. The newline right before the path tells a table row from a message line, where the
    // program name comes first.
    const std::size_t row = one.err.find("\n" + mail + "  ", at);
    ASSERT_NE(row, std::string::npos) << mail << " in the table of\n" << one.err;
    at = row + 1;
  }
  EXPECT_TRUE(Contains(one.err, "6 mail files"));
}

TEST_F(ProfileFolders, ListsWithTheFileFirstAndDetachesIntoAFolderPerMailFile) {
  const ToolResult list = RunTool({"--list", "--jobs", "3", "prof"}, dir_);
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out.rfind("file\tmessage\tdate\t", 0), 0u) << list.out;
  EXPECT_TRUE(Contains(list.out, "\n" + tree_.mailFiles[0] + "\t1\t"));
  EXPECT_LT(list.out.find(tree_.mailFiles[0] + "\t"), list.out.find(tree_.mailFiles[4] + "\t"));

  // The folders below out repeat the path below the argument prof, without prof itself, and end in
  // one named after the mail file.
  const ToolResult r = RunTool({"--detach", "out", "--jobs", "4", "--quiet", "prof"}, dir_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Seeds 1 and 3: message numbers 10 and 30 each have one attachment named after them.
  EXPECT_EQ(ReadFile(Path("out/Mail/Local Folders/Archives.sbd/2019/file10-0.bin")),
            PseudoRandomBytes(900, 10));
  EXPECT_EQ(ReadFile(Path("out/Mail/Local Folders/Inbox/file30-0.bin")),
            PseudoRandomBytes(900, 30));
  EXPECT_FALSE(fs::exists(Path("out/file10-0.bin")));
  // The folder of detached files is not taken for mail on the next run, even inside PATH.
  const ToolResult again = RunTool({"--detach", "prof/out", "--quiet", "prof"}, dir_);
  EXPECT_EQ(again.exitCode, 0) << again.err;
}

TEST_F(ProfileFolders, ExitStatusIsTheWorstOfAllFilesAndTheOthersGoOn) {
  // This file fails by itself with status 2. The new files checked below show that the arguments
  // before and after it were still processed.
  WriteFile(Path("notes.txt"), "no mail here\n");
  const ToolResult r = RunTool({"--delete", "prof", "notes.txt", "Takeout"}, dir_);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_TRUE(Contains(r.err, "notes.txt: File format error"));
  for (const std::string& mail : tree_.mailFiles) EXPECT_TRUE(fs::exists(Path(NewFileOf(mail))));
  EXPECT_TRUE(Contains(r.err, "not a mail file"));

  // Two mail files whose new files would be one: the second is not run, the first is whole.
  fs::create_directory(Path("two"));
  WriteFile(Path("two/Work.2019"), MailOf(1, 2, kClientSeparator));
  WriteFile(Path("two/Work.2020"), MailOf(2, 2, kClientSeparator));
  // Both names have the stem Work. With two jobs the files could run at the same time, yet the
  // earlier one must win.
  const ToolResult clash = RunTool({"--keep", "--jobs", "2", "two"}, dir_);
  EXPECT_EQ(clash.exitCode, 2) << clash.err;
  EXPECT_TRUE(Contains(clash.err,
                       "two/Work.2020: its new file two/Work.new would be that of "
                       "two/Work.2019; not processed"));
  // --keep removes nothing, so the new file must equal its mail file byte for byte; bytes from
  // Work.2020 would show here.
  EXPECT_EQ(ReadFile(Path("two/Work.new")), MailOf(1, 2, kClientSeparator));

  const ToolResult none = RunTool({"--delete", "prof/Mail/Local Folders/Archives.sbd/x"}, dir_);
  EXPECT_EQ(none.exitCode, 2);
  fs::create_directory(Path("empty"));
  const ToolResult empty = RunTool({"--delete", "empty"}, dir_);
  EXPECT_EQ(empty.exitCode, 2);
  EXPECT_TRUE(Contains(empty.err, "no mail files below the folder empty"));
}

TEST_F(ProfileFolders, ReplacePutsTheNewFilesInPlaceAndTheOriginalsWithTheirIndexesInTheBackup) {
  ProfileTree byPath = tree_;
  for (std::string& mail : byPath.mailFiles) mail = Path(mail);
  // Worked out before the replacing run, since afterwards the mail files no longer hold their
  // original bytes.
  const std::map<std::string, std::string> expected = NewFilesOneByOne(byPath, {"--delete"});
  const std::map<std::string, std::string> before = Snapshot(dir_.Root());

  const ToolResult r = RunTool({"--delete", "--replace", "--jobs", "4", "prof", "Takeout"}, dir_);
  ASSERT_EQ(r.exitCode, 0) << r.err;

  std::string backup;
  for (const auto& entry : fs::directory_iterator(dir_.Root()))
    if (entry.path().filename().string().rfind("Vantrel backup ", 0) == 0)
      backup = entry.path().filename().string();
  // The prefix "Vantrel backup " has 15 characters, and what follows must be a date of 10 with
  // dashes at 4 and 7. The min keeps substr from throwing when no backup folder was found, so the
  // assertion below reports it instead.
  const std::string date = backup.substr(std::min(backup.size(), std::size_t{15}));
  ASSERT_EQ(date.size(), 10u) << backup;
  for (std::size_t i = 0; i < date.size(); ++i)
    EXPECT_TRUE(i == 4 || i == 7 ? date[i] == '-'
                                 : std::isdigit(static_cast<unsigned char>(date[i])))
        << backup;

  std::map<std::string, std::string> wanted;
  // Indexes move to the backup and are gone from the profile; everything else is first expected
  // unchanged, and the next loop overwrites the entries of the mail files.
  for (const auto& [name, bytes] : before) {
    if (name.ends_with(".msf")) {
      wanted[backup + "/" + name] = bytes;  // Thunderbird rebuilds the index
    } else {
      wanted[name] = bytes;
    }
  }
  for (const std::string& mail : tree_.mailFiles) {
    wanted[mail] = expected.at(Path(mail));
    wanted[backup + "/" + mail] = originals_.at(mail);
  }
  // Beside each original, the record of what was put in place, for --restore-backup.
  std::map<std::string, std::string> now = Snapshot(dir_.Root());
  // Only the start of each record is checked: the format line, then the size of the new file. The
  // records are then taken out of the snapshot, so that the rest can be compared exactly. As
  // wanted has no .new entries, a new file left behind fails the test too.
  for (const std::string& mail : tree_.mailFiles) {
    const auto record = now.find(backup + "/" + mail + ".vantrel-replaced");
    ASSERT_NE(record, now.end()) << mail;
    EXPECT_TRUE(record->second.starts_with("vantrel-replaced 1\n" +
                                           std::to_string(expected.at(Path(mail)).size()) + " "))
        << record->second;
    now.erase(record);
  }
  EXPECT_EQ(now, wanted);
  EXPECT_TRUE(Contains(r.err, "the originals are in:\n  " + dir_.Root().string() + "/" + backup));
  EXPECT_TRUE(Contains(r.err, "to undo"));

  // Run again the same day: the first backups stay as they are, the second take new names.
  const ToolResult again = RunTool({"--keep", "--replace", "--quiet", "prof"}, dir_);
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(ReadFile(Path(backup + "/" + tree_.mailFiles[2])), originals_.at(tree_.mailFiles[2]));
  EXPECT_EQ(ReadFile(Path(backup + "/" + tree_.mailFiles[2] + " (2)")),
            expected.at(Path(tree_.mailFiles[2])));
}

TEST_F(ProfileFolders, ReplaceWithABackupFolderKeepsTheLayoutBelowIt) {
  const std::string inbox = tree_.mailFiles[2];
  const ToolResult r = RunTool({"--delete", "--replace", "--backup", "safe", inbox}, dir_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // With a single file as the argument, the layout starts at its own folder, so the backup is
  // safe/Inbox without the profile's folders above it.
  EXPECT_EQ(ReadFile(Path("safe/Inbox")), originals_.at(inbox));
  EXPECT_TRUE(fs::exists(Path("safe/Inbox.msf")));
  EXPECT_FALSE(fs::exists(Path(inbox + ".msf")));
  EXPECT_FALSE(fs::exists(Path(NewFileOf(inbox))));
  EXPECT_NE(ReadFile(Path(inbox)), originals_.at(inbox));
}

TEST_F(ProfileFolders, ReplaceWithABackupFolderOnAnotherDiskCopiesTheOriginalThere) {
  struct stat here {};
  struct stat there {};
  // The folder lies outside the scratch folder; the process number keeps test runs at the same
  // time apart.
  const fs::path other = fs::path("/dev/shm") / ("vantrel-backup-" + std::to_string(getpid()));
  // Equal device numbers mean one file system, where a plain rename would do. Across two, rename
  // fails and the bytes have to be copied.
  if (stat(dir_.Root().c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 ||
      here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  const std::string sent = tree_.mailFiles[3];
  const ToolResult r =
      RunTool({"--delete", "--replace", "--backup", other.string(), "--quiet", sent}, dir_);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile((other / "Sent").string()), originals_.at(sent));
  EXPECT_EQ(ReadFile((other / "Sent.msf").string()), "// " + sent + ".msf\n");
  EXPECT_NE(ReadFile(Path(sent)), originals_.at(sent));
  // The scratch folder does not cover this path, so the test removes it itself.
  fs::remove_all(other);
}

// A process that holds the profile's lock file as the running mail program does.
class LockHolder {
 public:
  // A record lock belongs to the process that took it, so a forked child takes it and sleeps until
  // the destructor kills it. The constructor returns only after the child has reported over the
  // pipe or has ended.
  explicit LockHolder(const std::string& path) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
      // Start and length stay zero, which with SEEK_SET locks the whole file, however long it
      // grows.
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      // _exit leaves the child without running the exit handlers or flushing the output buffers it
      // copied from the test process.
      if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0) _exit(1);
      // The byte is sent only once the lock is held, so the tool cannot be started too early.
      if (write(ready[1], "x", 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    char c = 0;
    // The parent closes its own write end before reading. Otherwise a child that ended without
    // writing would leave read waiting for ever instead of returning 0.
    close(ready[1]);
    EXPECT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
  }
  ~LockHolder() {
    kill(pid_, SIGKILL);
    // Waiting for the child makes sure that its lock is gone when the destructor returns.
    waitpid(pid_, nullptr, 0);
  }
  // A copy would kill and wait for the same process a second time.
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  pid_t pid_ = -1;
};

pid_t AFinishedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  // Until it is waited for, an ended child remains as a zombie and its number still counts as
  // existing.
  waitpid(pid, nullptr, 0);
  return pid;
}

TEST_F(ProfileFolders, ReplaceIsRefusedWhileTheProfileIsInUse) {
  const std::string inbox = tree_.mailFiles[2];
  const std::map<std::string, std::string> before = Snapshot(dir_.Root());
  {
    LockHolder holder(Path("prof/.parentlock"));
    const ToolResult r = RunTool({"--delete", "--replace", "prof"}, dir_);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(Contains(r.err, "Close Thunderbird first"));
    // Without --replace the mail files are only read: allowed.
    const ToolResult read = RunTool({"--list", "--quiet", "prof"}, dir_);
    EXPECT_EQ(read.exitCode, 0) << read.err;
  }
  // The holder created this file, so it must go before the tree can equal the earlier snapshot.
  fs::remove(Path("prof/.parentlock"));
  EXPECT_EQ(Snapshot(dir_.Root()), before) << "nothing written while the lock was held";

  // The second kind of lock is a symbolic link whose target ends in a process number. The test's
  // own number stands for a mail program that is still running.
  fs::create_symlink("127.0.1.1:+" + std::to_string(getpid()), Path("prof/lock"));
  ToolResult r = RunTool({"--delete", "--replace", inbox}, dir_);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_TRUE(Contains(r.err, "process " + std::to_string(getpid())));
  EXPECT_EQ(ReadFile(Path(inbox)), originals_.at(inbox));

  // A lock left by a mail program that crashed does not hold.
  fs::remove(Path("prof/lock"));
  fs::create_symlink("127.0.1.1:+" + std::to_string(AFinishedProcess()), Path("prof/lock"));
  r = RunTool({"--delete", "--replace", "--quiet", inbox}, dir_);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(ReadFile(Path(inbox)), originals_.at(inbox));
}

TEST_F(ProfileFolders, AMailFileChangedDuringItsRunIsNotReplaced) {
  const std::string inbox = tree_.mailFiles[2];
  const std::string sent = tree_.mailFiles[3];
  // The variable makes the tool's run change the mail file; the bytes compared below show the
  // change as one line end added to it.
  const ToolResult r = RunTool({"--delete", "--replace", "--backup", "safe", inbox}, dir_.Root(),
                               {"VANTREL_BATCH_TEST_CHANGE_MAIL_DURING_RUN=1"});
  EXPECT_EQ(r.exitCode, 4) << r.err;
  EXPECT_TRUE(Contains(r.err, "not replaced: the mail file changed while it was read"));
  EXPECT_EQ(ReadFile(Path(inbox)), originals_.at(inbox) + "\r\n") << "as the change left it";
  EXPECT_TRUE(fs::exists(Path(inbox + ".msf")));
  // The finished new file stays beside the mail file, the index is not moved, and not even the
  // backup folder is created.
  EXPECT_TRUE(fs::exists(Path(NewFileOf(inbox))));
  EXPECT_FALSE(fs::exists(Path("safe")));
  // Unchanged, the same run replaces.
  const ToolResult other = RunTool({"--delete", "--replace", "--backup", "safe", sent}, dir_);
  EXPECT_EQ(other.exitCode, 0) << other.err;
  EXPECT_EQ(ReadFile(Path("safe/Sent")), originals_.at(sent));
}

}  // namespace
}  // namespace vantrel::testing
