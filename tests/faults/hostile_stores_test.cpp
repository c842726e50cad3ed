// Stores that fight back: run by root over an unprivileged user's Maildir, whose owner has
// planted links where the run writes and reads, nothing outside the store changes and
// nothing outside is read; links, FIFOs and devices in a store are told and passed over;
// the files a run writes are no more open to others than the mail they came from.
//
// The user's folders are not sticky, so that the kernel's guard for links in sticky
// folders (fs.protected_symlinks) is not what stops the links.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "durable_files.h"
#include "fault_harness.h"
#include "maildir.h"
#include "replace_journal.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUserName = "vantrel-mailuser";
constexpr const char* kSecret = "SECRET-OF-ROOT";

// A message of a Maildir (no separator line) with one attachment, "QUJD" in base64.
std::string Message(const std::string& text) {
  return Crlf(
      "Subject: one attachment\n"
      "Content-Type: multipart/mixed; boundary=\"b\"\n"
      "\n"
      "--b\n"
      "Content-Type: text/plain\n"
      "\n" +
      text +
      "\n"
      "--b\n"
      "Content-Type: application/octet-stream; name=\"a.bin\"\n"
      "Content-Transfer-Encoding: base64\n"
      "\n"
      "QUJD\n"
      "--b--\n");
}

// The same message as an mbox file.
std::string MailFile(const std::string& text) {
  return Crlf("From - Mon Jan 12 10:00:00 2004\n") + Message(text) + Crlf("\n");
}

struct User {
  uid_t uid = 0;
  gid_t gid = 0;
};

// The unprivileged user whose mail the tests keep, made once when it is missing.
std::optional<User> TestUser() {
  if (geteuid() != 0) return std::nullopt;
  if (getpwnam(kUserName) == nullptr) {
    const std::string make = std::string(
                                 "useradd --system --no-create-home --shell "
                                 "/usr/sbin/nologin ") +
                             kUserName + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return std::nullopt;
  }
  const passwd* entry = getpwnam(kUserName);
  if (entry == nullptr) return std::nullopt;
  return User{entry->pw_uid, entry->pw_gid};
}

#define NEED_ROOT_AND_USER(user)                                                     \
  const std::optional<User> user = TestUser();                                       \
  if (!user)                                                                         \
    GTEST_SKIP() << "runs as root only (it makes an unprivileged user and runs the " \
                    "tool over that user's mail)";

// Runs `command` in a shell as the user, as the user's own programs would, until it is
// killed.
pid_t StartAsUser(const User& user, const std::string& command) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string uid = "--reuid=" + std::to_string(user.uid);
    const std::string gid = "--regid=" + std::to_string(user.gid);
    execlp("setpriv", "setpriv", uid.c_str(), gid.c_str(), "--clear-groups", "--", "sh", "-c",
           command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The same, to its end.
void AsUser(const User& user, const std::string& command) {
  int status = 0;
  waitpid(StartAsUser(user, command), &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

// A place like /home: root's folder, not sticky, with the user's home in it (its Maildir of
// three messages, two in cur/ and one in new/), and beside it root's files the user must
// never reach.
struct Site {
  ScratchDir dir;
  fs::path home;
  fs::path outside;
  fs::path Maildir() const { return home / "Maildir"; }
};

// A folder of root's with `mode`.
fs::path RootsFolder(const fs::path& path, mode_t mode) {
  fs::create_directory(path);
  chmod(path.c_str(), mode);
  return path;
}

void Own(const fs::path& path, const User& user, mode_t mode) {
  ASSERT_EQ(lchown(path.c_str(), user.uid, user.gid), 0) << path;
  if (!fs::is_symlink(path)) chmod(path.c_str(), mode);
}

void MakeSite(Site& site, const User& user) {
  chmod(site.dir.Root().c_str(), 0755);
  site.home = site.dir.Root() / "home" / "user";
  site.outside = site.dir.Root() / "outside";
  fs::create_directories(site.home);
  fs::create_directories(site.outside / "folder");
  Own(site.home, user, 0755);
  for (const char* sub : {"", "cur", "new", "tmp"}) {
    fs::create_directories(site.Maildir() / sub);
    Own(site.Maildir() / sub, user, 0755);
  }
  for (const char* name : {"cur/1-first:2,S", "cur/2-second:2,S", "new/3-third"}) {
    WriteFile((site.Maildir() / name).string(), Message(std::string("text of ") + name));
    Own(site.Maildir() / name, user, 0600);
  }
  WriteFile((site.outside / "victim").string(), "root's file\n");
  chmod((site.outside / "victim").c_str(), 0644);
  // A message, so that a run that read it would write it anew into the copy.
  WriteFile((site.outside / "secret").string(), Message(kSecret));
  chmod((site.outside / "secret").c_str(), 0600);
}

// Every file below `root` with its bytes, owner and permissions.
std::map<std::string, std::string> StateOf(const fs::path& root) {
  std::map<std::string, std::string> state;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat status {};
    lstat(entry.path().c_str(), &status);
    std::string what = std::to_string(status.st_uid) + " " + std::to_string(status.st_mode);
    if (S_ISREG(status.st_mode)) what.append(" ").append(ReadFile(entry.path().string()));
    state[fs::relative(entry.path(), root).string()] = what;
  }
  return state;
}

std::string AllBytesUnder(const fs::path& root) {
  std::string all;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && !entry.is_symlink()) all += ReadFile(entry.path().string());
  return all;
}

// The messages of a Maildir below `root`, each holding its attachment still or not.
void ExpectCleaned(const fs::path& maildir, std::size_t count) {
  std::size_t seen = 0;
  for (const char* sub : {"cur", "new"})
    for (const auto& entry : fs::directory_iterator(maildir / sub)) {
      if (!entry.is_regular_file() || entry.is_symlink()) continue;
      ++seen;
      EXPECT_EQ(ReadFile(entry.path().string()).find("QUJD"), std::string::npos)
          << entry.path() << " still holds its attachment";
    }
  EXPECT_EQ(seen, count) << maildir;
}

// The built tool as root in `cwd`, its standard error kept outside the user's folders.
BatchResult RunTool(const fs::path& cwd, const std::vector<std::string>& args,
                    const std::function<void(pid_t)>& beforeStart = {},
                    const std::string& deliverDuringRun = "") {
  BatchStart start{beforeStart, {}};
  if (!deliverDuringRun.empty())
    start.env.emplace_back("VANTREL_BATCH_TEST_DELIVER_DURING_RUN", deliverDuringRun);
  return RunBatchIn(cwd, (cwd.parent_path() / "stderr.txt").string(), args, 0, start);
}

std::string TodaysBackupName() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char name[64];
  std::strftime(name, sizeof name, "Vantrel backup %Y-%m-%d", &utc);
  return name;
}

#ifdef VANTREL_BATCH_EXE
// Links at the names the run's scratch files would have had when they were a process number
// and a count: the tool's own process and the next few (its children) are covered.
TEST(RootOverAUsersStore, LinksAtScratchNamesReachNothing) {
  NEED_ROOT_AND_USER(user);
  Site site;
  MakeSite(site, *user);
  const auto outside = StateOf(site.outside);
  const std::string victim = (site.outside / "victim").string();
  const BatchResult run =
      RunTool(site.home, {"--delete", "--replace", "--jobs", "1", "Maildir"}, [&](pid_t pid) {
        AsUser(*user, "cd Maildir/tmp && for p in $(seq " + std::to_string(pid) + " " +
                          std::to_string(pid + 40) + "); do for n in 1 2 3 4; do ln -s " + victim +
                          " vantrel-$p-$n; done; done");
      });
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(StateOf(site.outside), outside);
  ExpectCleaned(site.Maildir(), 3);
}

// The link is planted before the run and again and again during it, so that it is there
// too after the run has cleared what an earlier run left.
TEST(RootOverAUsersStore, LinkAtTheJournalReachesNothing) {
  NEED_ROOT_AND_USER(user);
  Site site;
  MakeSite(site, *user);
  const auto outside = StateOf(site.outside);
  const std::string plant = "ln -s " + (site.outside / "victim").string() + " " +
                            (site.Maildir() / ".vantrel-replace-journal").string() + " 2>/dev/null";
  AsUser(*user, plant);
  const pid_t planter = StartAsUser(*user, "while :; do " + plant + "; done");
  const BatchResult run = RunTool(site.home, {"--delete", "--replace", "Maildir"});
  kill(planter, SIGKILL);
  waitpid(planter, nullptr, 0);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(StateOf(site.outside), outside);
  ExpectCleaned(site.Maildir(), 3);
}

// The day's backup folder beside the store, which its owner can write, made a link to a
// folder of root's: nothing is written there, and the store stays as it was.
TEST(RootOverAUsersStore, ABackupFolderThatIsALinkIsNotFollowed) {
  NEED_ROOT_AND_USER(user);
  Site site;
  MakeSite(site, *user);
  const auto outside = StateOf(site.outside);
  const auto store = StateOf(site.Maildir());
  AsUser(*user, "ln -s " + (site.outside / "folder").string() + " '" +
                    (site.home / TodaysBackupName()).string() + "'");
  const BatchResult run = RunTool(site.home, {"--delete", "--replace", "Maildir"});
  EXPECT_NE(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("symbolic link"), std::string::npos) << run.err;
  EXPECT_EQ(StateOf(site.outside), outside);
  EXPECT_TRUE(fs::is_empty(site.outside / "folder"));
  EXPECT_EQ(StateOf(site.Maildir()), store);
}

// A message swapped for a link to a file only root may read, after the listing and before
// the message is read: the file is never read, and the other messages are cleaned.
TEST(RootOverAUsersStore, AMessageSwappedForALinkIsNotRead) {
  NEED_ROOT_AND_USER(user);
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "--replace" : "into the copy");
    Site site;
    MakeSite(site, *user);
    const auto outside = StateOf(site.outside);
    AsUser(*user, "mkdir " + (site.home / "stage").string() + " && ln -s " +
                      (site.outside / "secret").string() + " " +
                      (site.home / "stage" / "3-third").string());
    std::vector<std::string> args{"--delete", "--jobs", "1", "Maildir"};
    if (replace) args.insert(args.begin(), "--replace");
    const BatchResult run =
        RunTool(site.home, args, {}, (site.home / "stage" / "3-third").string());
    EXPECT_NE(run.err.find("3-third"), std::string::npos) << run.err;
    EXPECT_EQ(StateOf(site.outside), outside);
    EXPECT_EQ(AllBytesUnder(site.home).find(kSecret), std::string::npos)
        << "root's file was read into the user's folder\n"
        << run.err;
    const fs::path cleaned = replace ? site.Maildir() : site.home / "Maildir.new";
    ExpectCleaned(cleaned, 2);
  }
}

// What the run makes is the user's, no more open than the user's mail: the copy, the new
// messages, a tmp/ the Maildir lacked, the backup.
TEST(RootOverAUsersStore, WhatTheRunMakesIsTheOwners) {
  NEED_ROOT_AND_USER(user);
  Site site;
  MakeSite(site, *user);
  fs::remove(site.Maildir() / "tmp");
  BatchResult run = RunTool(site.home, {"--delete", "Maildir"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  run = RunTool(site.home, {"--delete", "--replace", "--backup", "../../kept", "Maildir"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectCleaned(site.Maildir(), 3);
  ExpectCleaned(site.home / "Maildir.new", 3);
  const fs::path backup = site.dir.Root() / "kept" / "Maildir";
  ASSERT_TRUE(fs::exists(backup / "cur" / "1-first:2,S")) << run.err;
  for (const fs::path& root : {site.Maildir(), site.home / "Maildir.new", backup})
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      struct stat status {};
      lstat(entry.path().c_str(), &status);
      EXPECT_EQ(status.st_uid, user->uid) << entry.path();
      if (S_ISREG(status.st_mode)) {
        EXPECT_EQ(status.st_mode & 07777, 0600u) << entry.path();
      }
    }
  EXPECT_TRUE(fs::is_directory(site.Maildir() / "tmp"));
}

// A Maildir in a folder of root's, as mail servers keep them, detached into a folder not
// there yet in one of root's: root makes the copy's folder and the detach folder, and gives
// them to the owner, whose process writes into them.
TEST(RootOverAUsersStore, WhereTheOwnerCannotWriteRootMakesTheFolders) {
  NEED_ROOT_AND_USER(user);
  Site site;
  MakeSite(site, *user);
  const fs::path vmail = RootsFolder(site.dir.Root() / "vmail", 0755);
  fs::rename(site.Maildir(), vmail / "Maildir");
  const BatchResult run =
      RunTool(vmail, {"--detach", (site.dir.Root() / "detached").string(), "Maildir"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectCleaned(vmail / "Maildir.new", 3);
  // The store's own folder in the detach folder given (which stays root's, as the folder of
  // every store of the run).
  const fs::path detached = site.dir.Root() / "detached" / "Maildir";
  for (const fs::path& made :
       {vmail / "Maildir.new", vmail / "Maildir.new" / "cur", detached, detached / "a.bin"}) {
    struct stat status {};
    ASSERT_EQ(lstat(made.c_str(), &status), 0) << made;
    EXPECT_EQ(status.st_uid, user->uid) << made;
  }
}

// A --detach folder of root's that the owner may pass through but not write: root makes each
// detached file there, exclusively, and gives it to the owner with the mail file's
// permissions; one the owner may not enter is refused and told.
TEST(RootOverAUsersStore, DetachedIntoAFolderOfRoots) {
  NEED_ROOT_AND_USER(user);
  Site site;
  MakeSite(site, *user);
  const fs::path box = site.home / "box";
  WriteFile(box.string(), MailFile("boxed"));
  Own(box, *user, 0640);
  const fs::path shared = RootsFolder(site.dir.Root() / "shared", 0755);
  BatchResult run = RunTool(site.home, {"--detach", shared.string(), "box"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  struct stat status {};
  ASSERT_EQ(stat((shared / "a.bin").c_str(), &status), 0) << run.err;
  EXPECT_EQ(status.st_uid, user->uid);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile((shared / "a.bin").string()), "ABC");
  EXPECT_EQ(ReadFile((site.home / "box.new").string()).find("QUJD"), std::string::npos);

  const fs::path closed = RootsFolder(site.dir.Root() / "closed", 0700);
  run = RunTool(site.home, {"--detach", closed.string(), "box"});
  EXPECT_NE(
      run.err.find("its --detach folder " + closed.string() + " cannot be reached by its owner"),
      std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::is_empty(closed));
}

// A --backup folder that only root may enter: an mbox file's original goes there by root's
// hand; a Maildir, whose messages the owner's process keeps one by one, is refused and told.
TEST(RootOverAUsersStore, ABackupFolderOnlyRootEnters) {
  NEED_ROOT_AND_USER(user);
  Site site;
  MakeSite(site, *user);
  const fs::path safe = RootsFolder(site.dir.Root() / "safe", 0700);
  const fs::path box = site.home / "box";
  WriteFile(box.string(), MailFile("boxed"));
  Own(box, *user, 0600);
  const std::string original = ReadFile(box.string());
  const auto store = StateOf(site.Maildir());

  const BatchResult run =
      RunTool(site.home, {"--delete", "--replace", "--backup", safe.string(), "box", "Maildir"});
  EXPECT_NE(run.err.find("Maildir: its backup folder " + (safe / "Maildir").string() +
                         " cannot be reached by its owner"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(StateOf(site.Maildir()), store);
  EXPECT_EQ(ReadFile(box.string()).find("QUJD"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile((safe / "box").string()), original);
  EXPECT_EQ(fs::status(box).permissions(), fs::perms(0600));
  EXPECT_FALSE(fs::exists(safe / "Maildir"));
}

// A backup copied (where the backup folder is on another disk) is the original's owner's,
// with its permissions.
TEST(RootOverAUsersStore, ABackupCopyKeepsTheOwnerAndPermissions) {
  NEED_ROOT_AND_USER(user);
  ScratchDir dir;
  WriteFile(dir.Path("box"), MailFile("copied"));
  Own(dir.Path("box"), *user, 0600);
  std::string problem;
  ASSERT_TRUE(stores::CopyDurably(dir.Path("box"), dir.Path("kept"), problem)) << problem;
  struct stat status {};
  ASSERT_EQ(stat(dir.Path("kept").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, user->uid);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFile(dir.Path("kept")), MailFile("copied"));
}

// A mail spool (root's folder of group mail, set-group), where the user cannot make the new
// file: root makes it and gives it to the user, and with --replace puts it in place.
TEST(RootOverAUsersStore, AMailSpoolGetsItsNewFileFromRoot) {
  NEED_ROOT_AND_USER(user);
  const group* mail = getgrnam("mail");
  if (mail == nullptr) GTEST_SKIP() << "no group mail";
  Site site;
  MakeSite(site, *user);
  const fs::path spool = site.dir.Root() / "spool";
  fs::create_directory(spool);
  ASSERT_EQ(chown(spool.c_str(), 0, mail->gr_gid), 0);
  chmod(spool.c_str(), 02775);
  const fs::path box = spool / kUserName;
  WriteFile(box.string(), MailFile("spooled"));
  ASSERT_EQ(chown(box.c_str(), user->uid, mail->gr_gid), 0);
  chmod(box.c_str(), 0660);
  const std::string original = ReadFile(box.string());

  BatchResult run = RunTool(spool, {"--delete", kUserName});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const fs::path newFile = spool / (std::string(kUserName) + ".new");
  struct stat status {};
  ASSERT_EQ(stat(newFile.c_str(), &status), 0) << run.err;
  EXPECT_EQ(status.st_uid, user->uid);
  EXPECT_EQ(status.st_gid, mail->gr_gid);
  EXPECT_EQ(status.st_mode & 07777, 0660u);
  EXPECT_EQ(ReadFile(newFile.string()).find("QUJD"), std::string::npos);

  run = RunTool(spool, {"--delete", "--replace", kUserName});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(stat(box.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, user->uid);
  EXPECT_EQ(status.st_mode & 07777, 0660u);
  EXPECT_EQ(ReadFile(box.string()).find("QUJD"), std::string::npos);
  EXPECT_EQ(ReadFile((spool / TodaysBackupName() / kUserName).string()), original);
}
#endif

// A Maildir "Maildir" in `dir` with the folders `subs`.
void MakeMaildir(const ScratchDir& dir, const std::vector<std::string>& subs = {"cur", "new"}) {
  for (const std::string& sub : subs) fs::create_directories(dir.Path("Maildir/" + sub));
}

// The journal is read and written by the run in a folder its owner can write: a link at its
// name is neither read nor written through.
TEST(HostileStore, TheJournalFollowsNoLink) {
  ScratchDir dir;
  WriteFile(dir.Path("victim"), "begin\ta\tb\tc\t1\t/x\n");
  fs::create_symlink(dir.Path("victim"), dir.Path("journal"));
  stores::ReplaceJournal journal(dir.Path("journal"));
  EXPECT_TRUE(journal.Unfinished().empty());
  std::string problem;
  EXPECT_TRUE(journal.Begin({"cur/a", "cur/b", "tmp/c", 1, "/backup/a"}, problem)) << problem;
  EXPECT_EQ(ReadFile(dir.Path("victim")), "begin\ta\tb\tc\t1\t/x\n");
  EXPECT_FALSE(fs::is_symlink(dir.Path("journal")));
  EXPECT_EQ(journal.Unfinished().size(), 1u);
}

// The copy's folders planted beforehand: made anew or refused, never written through a link.
TEST(HostileStore, TheCopyIsNeverMadeThroughALink) {
  ScratchDir dir;
  MakeMaildir(dir);
  fs::create_directories(dir.Path("elsewhere"));
  const stores::Maildir store(dir.Path("Maildir"));
  for (const std::string planted : {"Maildir.new", "Maildir.new/tmp", "Maildir.new/cur"}) {
    SCOPED_TRACE(planted);
    fs::remove_all(dir.Path("Maildir.new"));
    if (planted != "Maildir.new") fs::create_directory(dir.Path("Maildir.new"));
    fs::create_directory_symlink(dir.Path("elsewhere"), dir.Path(planted));
    std::string problem;
    EXPECT_FALSE(store.CreateCopy(dir.Path("Maildir.new"), problem));
    EXPECT_NE(problem.find("symbolic link"), std::string::npos) << problem;
    EXPECT_TRUE(fs::is_empty(dir.Path("elsewhere")));
  }
}

#ifdef VANTREL_BATCH_EXE
// A journal line written by the folder's owner, not by a run, naming a link in tmp/ as the
// scratch file of a message exchanged with its original: the link is removed, never kept in
// the backup nor read.
TEST(HostileStore, AJournalsScratchThatIsALinkIsRemoved) {
  ScratchDir dir;
  MakeMaildir(dir, {"cur", "new", "tmp"});
  WriteFile(dir.Path("Maildir/cur/1:2,S"), Message("one"));
  WriteFile(dir.Path("victim"), Message("victim"));
  fs::create_symlink(dir.Path("victim"), dir.Path("Maildir/tmp/vantrel-1-1"));
  WriteFile(
      dir.Path("Maildir/.vantrel-replace-journal"),
      "begin\tcur/1:2,S\tcur/2:2,S\ttmp/vantrel-1-1\t1\t" + dir.Path("gone/cur/1:2,S") + "\n");
  const BatchResult r = RunBatch(dir, {"--delete", "--replace", "--backup", "kept", "Maildir"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path("Maildir/tmp/vantrel-1-1"))));
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path("kept"))) {
    EXPECT_FALSE(entry.is_symlink()) << entry.path();
    if (entry.is_regular_file()) {
      EXPECT_EQ(ReadFile(entry.path().string()).find("victim"), std::string::npos) << entry.path();
    }
  }
  EXPECT_EQ(ReadFile(dir.Path("victim")), Message("victim"));
}

// A FIFO and a link where messages are: told, passed over, never waited on or followed.
TEST(HostileStore, LinksAndFifosInAStoreAreToldAndPassedOver) {
  ScratchDir dir;
  MakeMaildir(dir);
  WriteFile(dir.Path("Maildir/cur/1:2,S"), Message("one"));
  WriteFile(dir.Path("elsewhere"), Message("elsewhere"));
  fs::create_symlink(dir.Path("elsewhere"), dir.Path("Maildir/cur/2:2,S"));
  ASSERT_EQ(mkfifo(dir.Path("Maildir/new/3").c_str(), 0600), 0);
  const BatchResult r = RunBatch(dir, {"--delete", "Maildir"});
  EXPECT_EQ(r.signal, 0) << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Maildir/cur/2:2,S: a symbolic link, not a message file; skipped"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Maildir/new/3: a FIFO, not a message file; skipped"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path("Maildir.new/cur/2:2,S"))));
  EXPECT_EQ(ReadFile(dir.Path("elsewhere")), Message("elsewhere"));
}

// A Maildir's own folders made links elsewhere: new/ is not listed through the link, and
// tmp/, where --replace writes, is not written through it.
TEST(HostileStore, AStoresOwnFoldersThatAreLinksAreNotFollowed) {
  ScratchDir dir;
  MakeMaildir(dir, {"cur"});
  fs::create_directories(dir.Path("elsewhere"));
  WriteFile(dir.Path("Maildir/cur/1:2,S"), Message("one"));
  WriteFile(dir.Path("elsewhere/2"), Message("elsewhere"));
  fs::create_directory_symlink(dir.Path("elsewhere"), dir.Path("Maildir/new"));
  BatchResult r = RunBatch(dir, {"--delete", "Maildir"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Maildir/new: a symbolic link, not followed; its messages skipped"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir.Path("Maildir.new/new/2")));

  fs::remove(dir.Path("Maildir/new"));
  fs::create_directory(dir.Path("Maildir/new"));
  fs::create_directory_symlink(dir.Path("elsewhere"), dir.Path("Maildir/tmp"));
  r = RunBatch(dir, {"--delete", "--replace", "--backup", "kept", "Maildir"});
  EXPECT_NE(r.err.find("Maildir/tmp is a symbolic link, which is not followed"), std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFile(dir.Path("Maildir/cur/1:2,S")), Message("one"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path("elsewhere")), {}), 1);
}

// A mail file readable by its owner alone gives files readable by its owner alone: the new
// file, a message written anew into the copy or in place, and the backup.
TEST(NewFileModes, AreThoseOfTheMailTheyCameFrom) {
  for (const mode_t mode : {0600u, 0640u}) {
    SCOPED_TRACE(mode);
    ScratchDir dir;
    WriteFile(dir.Path("box"), MailFile("m"));
    MakeMaildir(dir);
    WriteFile(dir.Path("Maildir/cur/1:2,S"), Message("one"));
    chmod(dir.Path("box").c_str(), mode);
    chmod(dir.Path("Maildir/cur/1:2,S").c_str(), mode);
    const mode_t mask = umask(022);
    std::vector<std::string> written{"box.new"};
    auto expectModes = [&](const std::vector<const char*>& folders) {
      for (const char* folder : folders)
        for (const auto& entry : fs::directory_iterator(dir.Path(folder)))
          written.push_back(fs::relative(entry.path(), dir.Root()).string());
      for (const std::string& file : written) {
        struct stat status {};
        ASSERT_EQ(stat(dir.Path(file).c_str(), &status), 0) << file;
        EXPECT_EQ(status.st_mode & 07777, mode) << file;
      }
    };
    BatchResult r = RunBatch(dir, {"--delete", "box", "Maildir"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    expectModes({"Maildir.new/cur"});
    r = RunBatch(dir, {"--delete", "--replace", "--backup", "kept", "box", "Maildir"});
    umask(mask);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    written = {"box", "kept/box"};
    expectModes({"Maildir/cur", "kept/Maildir/cur"});
    EXPECT_EQ(written.size(), 4u);
  }
}
#endif

}  // namespace
}  // namespace vantrel::testing
