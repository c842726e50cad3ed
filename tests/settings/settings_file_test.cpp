/*
 * Checks the settings store against a real Vantrel.ini in a scratch directory, and that the
 * program finds its own directory. One text file holds both a folder, stored by RememberFolderOf()
 * on first use, and the setting lines after it, added by hand or written by SaveSettings(). The
 * tables of setting lines therefore read one content through several getters: a line taken as a
 * setting must vanish from the folder, and a line not taken must stay in it. Tests that change
 * process-wide state, such as the file size limit or the working directory, put it back before
 * they end.
 */
#include "settings_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <filesystem>
#include <string>

#include "named_rows.h"
#include "scratch_dir.h"

namespace vantrel {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// The store expects its directory with the separator at the end, the form ProgramDirectory()
// returns.
std::string DirectoryOf(const ScratchDir& dir) {
  return dir.Root().string() + "/";
}

TEST(SettingsFile, FirstUseStoresTheFolderAndLaterUsesReadItUnchanged) {
  ScratchDir dir;
  const std::string ini = dir.Path("Vantrel.ini");

  IniSettingsStore first(DirectoryOf(dir));
  EXPECT_EQ(first.SettingsPath(), ini);
  // No file gives nullopt, while an empty file gives an empty string (the "empty file" row below);
  // callers can tell the two apart.
  EXPECT_EQ(first.ReadInitialFolder(), std::nullopt);
  first.RememberFolderOf("/d/Post/Local/Inbox");
  EXPECT_EQ(ReadFile(ini), "/d/Post/Local/\n");  // the folder and its line end, nothing else

  IniSettingsStore second(DirectoryOf(dir));
  EXPECT_EQ(second.ReadInitialFolder(), "/d/Post/Local/");
  // The file is never rewritten, whatever is chosen later.
  second.RememberFolderOf("/c/Other/box");
  EXPECT_EQ(ReadFile(ini), "/d/Post/Local/\n");
}

// The folder is the path up to and including its last separator, so "/Inbox" must give "/" and not
// an empty line.
TEST(SettingsFile, StoresAFileInTheRootAsTheRootFolder) {
  ScratchDir dir;
  IniSettingsStore(DirectoryOf(dir)).RememberFolderOf("/Inbox");
  EXPECT_EQ(ReadFile(dir.Path("Vantrel.ini")), "/\n");
}

// The texts are std::string and not const char* because one row holds a NUL: "/a\0b" is built with
// its length of 4 and would otherwise end after "/a".
struct ContentRow {
  const char* name;
  std::string content;
  std::string expected;
};

// Must stay above the tables that use it: they are filled at run time, in the order of definition
// within this file.
const std::string kHundred(100, 'a');

// The limit counts what is kept, not what is read. In the last but one row two CRs, 100 letters, a
// CR and a "b" are 104 bytes; the CRs go, the 100 letters fill the limit and the "b" is cut.
const ContentRow kContentRows[] = {
    {"empty file", "", ""},
    {"kept as it is", "/mail/box folder/ \n\tx", "/mail/box folder/ \n\tx"},
    {"cut after 100", kHundred + "bcd", kHundred},
    {"exactly 100", kHundred, kHundred},
    {"CR dropped anywhere", "\r/a\r\n/b\r", "/a\n/b"},
    {"CRs do not count towards the 100", "\r\r" + kHundred + "\rb", kHundred},
    {"NUL kept", std::string("/a\0b", 4), std::string("/a\0b", 4)},
};

class SettingsFileContent : public ::testing::TestWithParam<ContentRow> {};

TEST_P(SettingsFileContent, ReadsAtMostOneHundredCharactersWithoutCarriageReturns) {
  ScratchDir dir;
  WriteFile(dir.Path("Vantrel.ini"), GetParam().content);
  EXPECT_EQ(IniSettingsStore(DirectoryOf(dir)).ReadInitialFolder(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(SettingsFile, SettingsFileContent, ::testing::ValuesIn(kContentRows),
                         testing::RowName());

// A line the user adds after the folder asks for Thunderbird's parts; it is no part of the
// folder, which always ends in its separator.
struct PartsLineRow {
  const char* name;
  std::string content;
  std::string folder;
  bool thunderbirdParts;
};

// Only the exact text at the end of the file counts as the setting; with another value, another
// letter case or a line after it, the whole text stays the folder. The row with a folder of 100
// has 99 letters and a separator, so the setting lies wholly beyond the 100 characters and must
// still be found. A glued setting is split off only where the text before it is empty or ends in a
// separator.
const PartsLineRow kPartsLineRows[] = {
    {"folder alone", "/mail/", "/mail/", false},
    {"the line", "/mail/\nPlaceholders=thunderbird", "/mail/", true},
    {"the line with its line end", "/mail/\r\nPlaceholders=thunderbird\r\n", "/mail/", true},
    {"after a folder of 100", kHundred.substr(1) + "/\nPlaceholders=thunderbird\n",
     kHundred.substr(1) + "/", true},
    {"another value", "/mail/\nPlaceholders=listing", "/mail/\nPlaceholders=listing", false},
    {"another letter case", "/m/\nplaceholders=Thunderbird", "/m/\nplaceholders=Thunderbird",
     false},
    {"not the last line", "/m/\nPlaceholders=thunderbird\nx", "/m/\nPlaceholders=thunderbird\nx",
     false},
    // Added with echo to a file written without a last line end.
    {"glued to the folder", "/mail/Placeholders=thunderbird\n", "/mail/", true},
    {"glued to a folder without separator", "/mailPlaceholders=thunderbird\n",
     "/mailPlaceholders=thunderbird", false},
    {"alone", "Placeholders=thunderbird\n", "", true},
    {"the folder's line end", "/mail/\n", "/mail/", false},
};

class SettingsFilePartsLine : public ::testing::TestWithParam<PartsLineRow> {};

TEST_P(SettingsFilePartsLine, ALastLineAsksForThunderbirdsPartsAndIsNoPartOfTheFolder) {
  ScratchDir dir;
  WriteFile(dir.Path("Vantrel.ini"), GetParam().content);
  IniSettingsStore store(DirectoryOf(dir));
  EXPECT_EQ(store.ReadInitialFolder(), GetParam().folder);
  EXPECT_EQ(store.WantsThunderbirdParts(), GetParam().thunderbirdParts);
}

INSTANTIATE_TEST_SUITE_P(SettingsFile, SettingsFilePartsLine, ::testing::ValuesIn(kPartsLineRows),
                         testing::RowName());

struct TemplateLineRow {
  const char* name;
  std::string content;
  std::string folder;
  std::string nameTemplate;
  bool thunderbirdParts;
};

// The two settings are accepted in either order. Unlike the parts setting, a template glued to the
// folder is not split off but stays in the folder's text. An empty template reads the same as
// none.
const TemplateLineRow kTemplateLineRows[] = {
    {"after the folder", "/mail/\nNameTemplate={date:%Y}/{name}\n", "/mail/", "{date:%Y}/{name}",
     false},
    {"before the parts line",
     "/mail/\r\nNameTemplate={from}/{name}\r\nPlaceholders=thunderbird\r\n", "/mail/",
     "{from}/{name}", true},
    {"after the parts line", "/mail/\nPlaceholders=thunderbird\nNameTemplate={name}", "/mail/",
     "{name}", true},
    {"alone", "NameTemplate={subject}/{name}\n", "", "{subject}/{name}", false},
    {"empty", "/mail/\nNameTemplate=\n", "/mail/", "", false},
    {"not a line of its own", "/mail/NameTemplate={name}\n", "/mail/NameTemplate={name}", "",
     false},
};

class SettingsFileTemplateLine : public ::testing::TestWithParam<TemplateLineRow> {};

TEST_P(SettingsFileTemplateLine, IsReadAndIsNoPartOfTheFolder) {
  ScratchDir dir;
  WriteFile(dir.Path("Vantrel.ini"), GetParam().content);
  IniSettingsStore store(DirectoryOf(dir));
  EXPECT_EQ(store.ReadInitialFolder(), GetParam().folder);
  EXPECT_EQ(store.NameTemplateText(), GetParam().nameTemplate);
  EXPECT_EQ(store.WantsThunderbirdParts(), GetParam().thunderbirdParts);
}

INSTANTIATE_TEST_SUITE_P(SettingsFile, SettingsFileTemplateLine,
                         ::testing::ValuesIn(kTemplateLineRows), testing::RowName());

// The setting added as the README says, with echo, to the file the program wrote.
TEST(SettingsFile, ASettingAppendedWithEchoIsRead) {
  ScratchDir dir;
  IniSettingsStore store(DirectoryOf(dir));
  store.RememberFolderOf("/d/Post/Local/Inbox");
  // The folder's line already ends in "\n", so the appended text becomes a line of its own. The
  // store object was made before the append and must still see it, so the file's content may not
  // be remembered from construction.
  const std::string append = "echo Placeholders=thunderbird >> '" + store.SettingsPath() + "'";
  ASSERT_EQ(std::system(append.c_str()), 0);
  EXPECT_TRUE(store.WantsThunderbirdParts());
  EXPECT_EQ(store.ReadInitialFolder(), "/d/Post/Local/");
}

TEST(SettingsFile, FailingToCreateTheFileIsSilentAndLeavesNothing) {
  ScratchDir dir;
  // A program directory that does not exist.
  IniSettingsStore missing(dir.Path("gone") + "/");
  // There is no result to check, as the caller is told nothing; the missing directory must not be
  // created for the file's sake either.
  missing.RememberFolderOf("/d/Post/Inbox");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("gone")));
  EXPECT_EQ(missing.ReadInitialFolder(), std::nullopt);

  // A "directory" that is a file.
  WriteFile(dir.Path("plain"), "x");
  IniSettingsStore notADirectory(dir.Path("plain") + "/");
  notADirectory.RememberFolderOf("/d/Post/Inbox");
  EXPECT_EQ(ReadFile(dir.Path("plain")), "x");
}

// The folder's line "/d/Post/Local/\n" has 15 bytes, so the write breaks off after "/d/Po". Were
// that piece left, it would be read as the folder from then on, since RememberFolderOf() never
// rewrites a file that is there.
TEST(SettingsFile, APartlyWrittenFileIsRemoved) {
  ScratchDir dir;
  // Let writes beyond the fifth byte of any file fail (EFBIG instead of the signal).
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft one
  // again without privileges.
  small.rlim_cur = 5;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  IniSettingsStore(DirectoryOf(dir)).RememberFolderOf("/d/Post/Local/Inbox");
  // Limit first, then handler: the other way round, a write in between could end the process. Both
  // are back before the check, whose failure message may itself go to a file.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(std::filesystem::exists(dir.Path("Vantrel.ini")));
}

// The settings dialog's save: the folder's line kept, the settings' lines after it, each
// with its line end, whatever lines (or glued setting) the file had before.
struct SaveRow {
  const char* name;
  const char* before;  // nullptr: no file
  bool thunderbirdParts;
  const char* nameTemplate;
  const char* after;
};

// The template's line is written before the parts line, whatever order the file had. A glued
// setting is parted from its folder, which gets its own line again. Without a file there is no
// folder to keep, so the settings stand alone.
const SaveRow kSaveRows[] = {
    {"both settings", "/d/Post/\n", true, "{from}/{name}",
     "/d/Post/\nNameTemplate={from}/{name}\nPlaceholders=thunderbird\n"},
    {"both taken away", "/d/Post/\nPlaceholders=thunderbird\nNameTemplate=x\n", false, "",
     "/d/Post/\n"},
    {"glued setting of an earlier version", "/d/Post/Placeholders=thunderbird", false, "y",
     "/d/Post/\nNameTemplate=y\n"},
    {"no file yet", nullptr, true, "", "Placeholders=thunderbird\n"},
};

class SettingsFileSave : public ::testing::TestWithParam<SaveRow> {};

TEST_P(SettingsFileSave, WritesTheFolderAndTheChoicesAndReadsThemBack) {
  const SaveRow& row = GetParam();
  ScratchDir dir;
  if (row.before != nullptr) WriteFile(dir.Path("Vantrel.ini"), row.before);
  IniSettingsStore store(DirectoryOf(dir));
  // Read before the save, to show below that saving leaves the folder alone.
  const std::optional<std::string> folder = store.ReadInitialFolder();
  IniSettingsStore::Choices choices;
  choices.thunderbirdParts = row.thunderbirdParts;
  choices.nameTemplate = row.nameTemplate;
  std::string error;
  ASSERT_TRUE(store.SaveSettings(choices, error)) << error;
  EXPECT_EQ(ReadFile(dir.Path("Vantrel.ini")), row.after);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("Vantrel.ini.new")));
  EXPECT_EQ(store.WantsThunderbirdParts(), row.thunderbirdParts);
  EXPECT_EQ(store.NameTemplateText(), row.nameTemplate);
  // With no file the folder is nullopt before the save, but an empty string after it, as a file
  // with settings only now exists; value_or makes the two equal.
  EXPECT_EQ(store.ReadInitialFolder().value_or(""), folder.value_or(""));
}

INSTANTIATE_TEST_SUITE_P(SettingsFile, SettingsFileSave, ::testing::ValuesIn(kSaveRows),
                         testing::RowName());

// A line break inside the template would put "/d/Other/" on a line after the setting, where it
// could no longer be told from the folder's text. The save must fail before it touches the file.
TEST(SettingsFile, SaveRefusesATemplateOfTwoLinesAndLeavesTheFile) {
  ScratchDir dir;
  WriteFile(dir.Path("Vantrel.ini"), "/d/Post/\n");
  IniSettingsStore store(DirectoryOf(dir));
  std::string error;
  IniSettingsStore::Choices twoLines;
  twoLines.nameTemplate = "{name}\n/d/Other/";
  EXPECT_FALSE(store.SaveSettings(twoLines, error));
  EXPECT_EQ(error, "the name template must be one line");
  EXPECT_EQ(ReadFile(dir.Path("Vantrel.ini")), "/d/Post/\n");
}

TEST(ProgramDirectory, IsTheExecutablesFolderWhateverTheWorkingDirectory) {
  const std::string directory = ProgramDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(directory.back(), '/');
  // The name of this test program's own executable; it must follow if the build target is renamed.
  EXPECT_TRUE(std::filesystem::exists(directory + "settings_tests"));

  ScratchDir elsewhere;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.Root());
  // EXPECT and not ASSERT, so that a failure still reaches the line that restores the working
  // directory for later tests.
  EXPECT_EQ(ProgramDirectory(), directory);
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace vantrel
