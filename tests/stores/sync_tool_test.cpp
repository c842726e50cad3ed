// A Maildir kept by mbsync or offlineimap is known by its names, its state files and the
// tools' configuration; its copy is made to be put in its place as --replace would leave it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "maildir.h"
#include "named_rows.h"
#include "scratch_dir.h"
#include "sync_tool.h"

namespace vantrel::stores {
namespace {

namespace fs = std::filesystem;
using vantrel::testing::ScratchDir;
using vantrel::testing::WriteFile;

// Sets up Maildirs in a scratch home folder and checks which sync tool SyncOfMaildir finds for
// them, judged by file names, state files and configuration files. TestHome has to be in place
// before anything is looked up, so that ~ in a configuration means the test's home. The answer
// then goes to AmongSyncedFolders, which tells whether a backup path lies where the tool looks.
// The last tests copy a Maildir message by message and compare the names in the copy, with and
// without a sync tool.
constexpr const char* kMessage = "From: a@example.org\nSubject: s\n\nbody\n";

// HOME and XDG_CONFIG_HOME set to a folder of the test for its lifetime.
class TestHome {
 public:
  explicit TestHome(const fs::path& home) {
    Keep("HOME", home.string());
    Keep("XDG_CONFIG_HOME", (home / ".config").string());
  }
  // Puts both variables back for the tests that follow in the same process. A variable that was
  // not set before is removed, since one set to an empty text is not the same as none.
  ~TestHome() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

 private:
  void Keep(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may not stay valid after the change.
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    setenv(name.c_str(), value.c_str(), 1);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Creates the three folders first, as names such as cur/1.2.host lie in them. A name without a
// folder, such as .uidvalidity, lands at the top of the Maildir, and every file gets the text of a
// message, state files too.
fs::path MakeMaildir(const fs::path& path, std::initializer_list<const char*> names) {
  for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(path / sub);
  for (const char* name : names) WriteFile((path / name).string(), kMessage);
  return path;
}

// make gets the home folder for configuration files and the Maildir, home/Mail/INBOX, for names
// and state files. Where tool is empty, signs is not looked at.
struct SyncCase {
  const char* what;
  std::function<void(const fs::path& home, const fs::path& maildir)> make;
  std::optional<std::string> tool;  // nothing: no sync tool
  std::string signs;                // the notice's "(its ...)", where a tool is found
};

class SyncTools : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SyncTools, AreKnownByNamesStateFilesAndConfiguration) {
  ScratchDir dir;
  const fs::path home = dir.Root() / "home";
  fs::create_directories(home / ".config");
  const TestHome testHome(home);
  const fs::path maildir = home / "Mail" / "INBOX";
  MakeMaildir(maildir, {});
  GetParam().make(home, maildir);
  const std::optional<MaildirSync> sync = SyncOfMaildir(maildir.string());
  ASSERT_EQ(sync.has_value(), GetParam().tool.has_value()) << GetParam().what;
  if (!sync) return;
  EXPECT_EQ(sync->tool, *GetParam().tool) << GetParam().what;
  EXPECT_EQ(SyncToolWithSigns(*sync), *GetParam().tool + " (its " + GetParam().signs + ")")
      << GetParam().what;
}

void Names(const fs::path& maildir, std::initializer_list<const char*> names) {
  for (const char* name : names) WriteFile((maildir / name).string(), kMessage);
}

INSTANTIATE_TEST_SUITE_P(
    Maildirs, SyncTools,
    ::testing::Values(
        SyncCase{"Dovecot's names, no state, no configuration",
                 [](const fs::path&, const fs::path& m) {
                   Names(m, {"cur/1700000000.M1P2.host,S=40,W=42:2,S", "new/1700000001.M3P4.host"});
                 },
                 std::nullopt, ""},
        SyncCase{"an empty Maildir", [](const fs::path&, const fs::path&) {}, std::nullopt, ""},
        SyncCase{"mbsync's names and .uidvalidity",
                 [](const fs::path&, const fs::path& m) {
                   Names(m, {"cur/1700000000.9695_2.host,U=2:2,S", ".uidvalidity"});
                 },
                 "mbsync", ",U= names, .uidvalidity"},
        SyncCase{"a UID in a name of new/ alone",
                 [](const fs::path&, const fs::path& m) {
                   // A ,U= field alone shows that some tool keeps the folder but not which, so the
                   // tool stays unnamed.
                   Names(m, {"new/1700000000.9695_2.host,U=7"});
                 },
                 "a sync tool", ",U= names"},
        SyncCase{"mbsync's AltMap and its state inside (SyncState *)",
                 [](const fs::path&, const fs::path& m) {
                   Names(m, {"cur/1700000000.1.host:2,S", ".isyncuidmap.db", ".mbsyncstate"});
                 },
                 "mbsync", ".isyncuidmap.db, .mbsyncstate"},
        SyncCase{
            "offlineimap's names",
            [](const fs::path&, const fs::path& m) {
              // The ,FMD5= field beside ,U= is what tells offlineimap from the unnamed tool two
              // rows above.
              Names(m, {"cur/1700000000_0.12.host,U=5,FMD5=7e33429f656f1e6e9d79b29c3f82c57e:2,S"});
            },
            "offlineimap", ",U= and ,FMD5= names"},
        SyncCase{"~/.mbsyncrc names the folder above it as a store's Path",
                 [](const fs::path& h, const fs::path&) {
                   // The Maildir is ~/Mail/INBOX, so Path matches as its parent, with quotes and a
                   // closing slash; Inbox points elsewhere and does not undo it.
                   WriteFile((h / ".mbsyncrc").string(),
                             "IMAPStore remote\nHost example.org\n\nMaildirStore local\n"
                             "Path \"~/Mail/\"\nInbox ~/Other\n\nChannel c\nFar :remote:\n");
                 },
                 "mbsync", "~/.mbsyncrc"},
        SyncCase{"isyncrc in the XDG folder names it as the Inbox",
                 [](const fs::path& h, const fs::path&) {
                   // Here only the inbox line matches, as path leads to ~/Archive/. The keywords
                   // are in small letters and indented, and must be read all the same.
                   WriteFile((h / ".config" / "isyncrc").string(),
                             "maildirstore local\n  inbox ~/Mail/INBOX\n  path ~/Archive/\n");
                 },
                 "mbsync", "~/.config/isyncrc"},
        SyncCase{"~/.mbsyncrc whose stores lie elsewhere",
                 [](const fs::path& h, const fs::path&) {
                   // Three near misses: INBOX-other merely begins like INBOX, the second Path is
                   // commented out, and the third belongs to an IMAPStore and not to a
                   // MaildirStore.
                   WriteFile((h / ".mbsyncrc").string(),
                             "MaildirStore local\nPath ~/Mail/INBOX-other/\n"
                             "# Path ~/Mail/\nIMAPStore r\nPath ~/Mail/\n");
                 },
                 std::nullopt, ""},
        SyncCase{"~/.offlineimaprc names the folder above it",
                 [](const fs::path& h, const fs::path&) {
                   WriteFile((h / ".offlineimaprc").string(),
                             "[general]\naccounts = a\n\n[Repository local]\nType = Maildir\n"
                             "localfolders = ~/Mail\n\n[Repository remote]\ntype = IMAP\n");
                 },
                 "offlineimap", "~/.offlineimaprc"},
        SyncCase{"an offlineimap repository of another type there",
                 [](const fs::path& h, const fs::path&) {
                   fs::create_directories(h / ".config" / "offlineimap");
                   // localfolders would match, so the type alone decides: GmailMaildir2 only
                   // contains the word Maildir and has to be compared whole.
                   WriteFile((h / ".config" / "offlineimap" / "config").string(),
                             "[Repository local]\ntype = GmailMaildir2\nlocalfolders: ~/Mail\n");
                 },
                 std::nullopt, ""},
        SyncCase{"both tools' configurations name it",
                 [](const fs::path& h, const fs::path& m) {
                   Names(m, {".uidvalidity"});
                   WriteFile((h / ".offlineimaprc").string(),
                             "[Repository l]\ntype = Maildir\nlocalfolders = ~/Mail/INBOX\n");
                 },
                 "mbsync or offlineimap", ".uidvalidity, ~/.offlineimaprc"}),
    [](const ::testing::TestParamInfo<SyncCase>& info) {
      return vantrel::testing::IdentifierOf(info.param.what);
    });

// A backup where the tool looks for folders to sync is uploaded by one that creates folders
// on the server: below its configuration's folders, or beside the Maildir where none is known.
TEST(SyncTools, KnowWhetherABackupLiesAmongTheFoldersTheyLookAt) {
  ScratchDir dir;
  const fs::path home = dir.Root() / "home";
  const TestHome testHome(home);
  const fs::path named = MakeMaildir(home / "Mail" / "INBOX", {".uidvalidity"});
  // No configuration covers ~/Lone, so this Maildir is known by its ,U= name alone; ~/Lone then
  // counts as the place the tool looks at.
  const fs::path lone = MakeMaildir(home / "Lone" / "INBOX", {"cur/1.2.host,U=1:2,S"});
  WriteFile((home / ".mbsyncrc").string(), "MaildirStore local\nPath ~/Mail/\n");
  const std::optional<MaildirSync> byConfig = SyncOfMaildir(named.string());
  const std::optional<MaildirSync> byNames = SyncOfMaildir(lone.string() + "/");
  ASSERT_TRUE(byConfig && byNames);
  // Below ~/Mail but outside INBOX itself: the Path of .mbsyncrc covers it, while ~/backup lies
  // outside that Path.
  const std::string backup = (home / "Mail" / "Vantrel backup 2024-01-02" / "INBOX").string();
  EXPECT_TRUE(AmongSyncedFolders(*byConfig, named.string(), backup));
  EXPECT_FALSE(AmongSyncedFolders(*byConfig, named.string(), (home / "backup").string()));
  EXPECT_TRUE(AmongSyncedFolders(*byNames, lone.string() + "/",
                                 (home / "Lone" / "Vantrel backup" / "INBOX").string()));
  EXPECT_FALSE(AmongSyncedFolders(*byNames, lone.string() + "/", backup));
}

// The copy of a Maildir that mbsync keeps, as the window and the batch tool make it.
class SyncedCopy : public ::testing::Test {
 protected:
  // Copies the whole store in the order the calls need: CreateCopy once, then PutIntoCopy for each
  // message. The names in changed are plain file names without cur/, and a name that matches no
  // message changes nothing.
  void PutAll(const Maildir& store, const fs::path& copy, const std::set<std::string>& changed) {
    std::string problem;
    ASSERT_TRUE(store.CreateCopy(copy.string(), problem)) << problem;
    for (const StoredMessage& message : store.Messages()) {
      std::string newFile;
      if (changed.count(message.name) != 0) {
        newFile = store.ScratchPath(copy.string());
        WriteFile(newFile, "From: a@example.org\nSubject: s\n\nnew\n");
      }
      ASSERT_TRUE(store.PutIntoCopy(message, copy.string(), newFile, problem)) << problem;
    }
  }
  static std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.insert(entry.path().filename().string());
    return names;
  }
  ScratchDir dir_;
  // Declared after dir_ because it is built from dir_.Root(); it is also destroyed first, so the
  // variables are back before the scratch folder goes.
  TestHome home_{dir_.Root()};
};

TEST_F(SyncedCopy, ChangedMessagesLoseTheirUidAndTheStateFilesComeAlong) {
  const fs::path m =
      MakeMaildir(dir_.Root() / "INBOX",
                  {"cur/1700000000.9695_2.host,U=2,S=38:2,RS", "cur/1700000000.9695_3.host,U=3:2,S",
                   ".uidvalidity", ".mbsyncstate", ".mbsyncstate.lock"});
  WriteFile((m / ".uidvalidity").string(), "1700000000\n3\n");
  const Maildir store(m.string());
  ASSERT_TRUE(store.KeptInSyncBy().has_value());
  const fs::path copy = dir_.Root() / "INBOX.new";
  PutAll(store, copy, {"1700000000.9695_2.host,U=2,S=38:2,RS"});

  const std::set<std::string> names = NamesIn(copy / "cur");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names.count("1700000000.9695_3.host,U=3:2,S"), 1u) << "unchanged: as it was";
  for (const std::string& name : names) {
    if (name.find(",U=3") != std::string::npos) continue;
    // As Replace names it: a new unique part, the size made right, the flags kept.
    EXPECT_EQ(name.find(",U="), std::string::npos) << name;
    // The new text has 20 + 11 + 1 + 4 = 36 bytes, so S=38 turns into S=36.
    EXPECT_NE(name.find(",S=36:2,RS"), std::string::npos) << name;
    // rfind with position 0 can match only at the start, so this says that the name does not begin
    // with the old unique part.
    EXPECT_EQ(name.rfind("1700000000.9695_2.", 0), std::string::npos) << name;
  }
  // The exact set also shows that .mbsyncstate.lock stays behind and that no scratch file is left
  // at the top.
  EXPECT_EQ(NamesIn(copy),
            (std::set<std::string>{".mbsyncstate", ".uidvalidity", "cur", "new", "tmp"}));
  EXPECT_EQ(vantrel::testing::ReadFile((copy / ".uidvalidity").string()), "1700000000\n3\n");
}

TEST_F(SyncedCopy, OtherMaildirsKeepEveryNameInTheirCopy) {
  const fs::path m = MakeMaildir(dir_.Root() / "INBOX", {"cur/1700000000.M1P2.host,S=38,X=1:2,S"});
  const Maildir store(m.string());
  ASSERT_FALSE(store.KeptInSyncBy().has_value());
  const fs::path copy = dir_.Root() / "INBOX.new";
  PutAll(store, copy, {"1700000000.M1P2.host,S=38,X=1:2,S"});
  // Without a sync tool the unique part stays, also for a changed message; the size field moves
  // behind X=1 and goes from 38 to 36.
  EXPECT_EQ(NamesIn(copy / "cur"), (std::set<std::string>{"1700000000.M1P2.host,X=1,S=36:2,S"}));
}

}  // namespace
}  // namespace vantrel::stores
