// An administrator's password file is read only when it is the caller's alone; the login's
// parts (--admin-user or USER*ADMIN) go together or are refused before any connection.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "credentials.h"
#include "named_rows.h"

namespace vantrel::imap {
namespace {

namespace fs = std::filesystem;

// Shared by the file tests, so that they can look for it both as the line read and as text that
// must not show up in an error.
constexpr const char* kSecret = "s3cret-of-the-admin";

// CTest runs every row as a process of its own, side by side: each takes a folder of its own.
fs::path FreshFolder(const char* name) {
  // The process id keeps rows running side by side apart; remove_all clears what an earlier run
  // with the same id may have left.
  const fs::path root =
      fs::path(::testing::TempDir()) / (std::string(name) + "-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  return root;
}

// The temporary stream is closed at the end of its statement, so the text is on disk before the
// mode changes, even to 0400. chmod sets the exact mode, which the umask could otherwise narrow at
// creation.
fs::path WriteFile(const fs::path& path, const std::string& text, mode_t mode) {
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
  return path;
}

struct FileRow {
  const char* name;
  std::string text;
  mode_t mode;
  const char* errorPart;  // nullptr: read
};

// The rows that are read end in LF, CR LF or nothing and must all give the bare secret. The mode
// rows each add group or other bits to 0600, and the size row holds 71680 bytes on a single line.
const FileRow kFileRows[] = {
    {"own file", std::string(kSecret) + "\nsecond line\n", 0600, nullptr},
    {"read only for its owner", std::string(kSecret) + "\r\n", 0400, nullptr},
    {"no line end", kSecret, 0600, nullptr},
    {"readable by all", std::string(kSecret) + "\n", 0644, "(mode 0644): make it yours alone"},
    {"readable by the group", std::string(kSecret) + "\n", 0640, "(mode 0640)"},
    {"writable by the group", std::string(kSecret) + "\n", 0620, "(mode 0620)"},
    {"empty first line", "\n" + std::string(kSecret) + "\n", 0600, "holds no password"},
    {"empty", "", 0600, "holds no password"},
    {"too large to be a password", std::string(70 * 1024, 'x'), 0600, "too large"},
};

class PrivateFile : public ::testing::TestWithParam<FileRow> {};

// A refusal must name the file and its reason, but never quote the secret: the message may be
// shown or logged.
TEST_P(PrivateFile, IsReadOnlyWhenTheCallersAlone) {
  const FileRow& row = GetParam();
  const fs::path path = WriteFile(FreshFolder("private-file") / "pw", row.text, row.mode);
  std::string error;
  const std::optional<std::string> line = FirstLineOfPrivateFile(path.string(), error);
  if (row.errorPart == nullptr) {
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(*line, kSecret);
  } else {
    EXPECT_FALSE(line);
    EXPECT_NE(error.find(row.errorPart), std::string::npos) << error;
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    EXPECT_EQ(error.find(kSecret), std::string::npos) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, PrivateFile, ::testing::ValuesIn(kFileRows),
                         vantrel::testing::RowName());

TEST(PrivateFile, NeitherAnotherUsersNorAFolderNorAMissingFile) {
  const fs::path root = FreshFolder("private-file-others");
  std::string error;
  EXPECT_FALSE(FirstLineOfPrivateFile((root / "missing").string(), error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
  fs::create_directory(root / "folder", root);
  // With the mode private to its owner, the refusal can only come from its being a folder.
  chmod((root / "folder").c_str(), 0700);
  EXPECT_FALSE(FirstLineOfPrivateFile((root / "folder").string(), error));
  EXPECT_NE(error.find("is not a regular file"), std::string::npos) << error;
  // A link is followed: what counts is the file it leads to.
  const fs::path target = WriteFile(root / "target", kSecret, 0600);
  fs::create_symlink(target, root / "link");
  // On failure value_or puts the error text in place of the line, so the mismatch printed shows
  // the reason.
  EXPECT_EQ(FirstLineOfPrivateFile((root / "link").string(), error).value_or(error), kSecret);
  // The skip leaves the test here, so the checks that need no root stand before it.
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const fs::path theirs = WriteFile(root / "theirs", kSecret, 0600);
  // Root can open the file whatever its owner and the mode stays 0600, so only the check of the
  // owner can refuse it.
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(FirstLineOfPrivateFile(theirs.string(), error));
  EXPECT_NE(error.find("belongs to another user (uid 65534)"), std::string::npos) << error;
}

// The environment variable holds a decoy throughout. With only an admin user named, obtaining the
// secret must fail and point to the two admin options instead of falling back on the variable.
TEST(AdminSecret, ComesFromTheFileOrCommandAloneNeverTheEnvironment) {
  const fs::path file = WriteFile(FreshFolder("admin-secret") / "pw", kSecret, 0600);
  setenv(kPasswordVariable, "the-users-own", 1);
  std::string error;
  CredentialSources sources;
  sources.adminUser = "admin";
  EXPECT_FALSE(ObtainSecret(sources, "imaps://alice@host/", error));
  EXPECT_NE(error.find("--admin-password-file FILE or --admin-password-command CMD"),
            std::string::npos)
      << error;
  sources.adminPasswordFile = file.string();
  std::optional<Secret> secret = ObtainSecret(sources, "imaps://alice@host/", error);
  ASSERT_TRUE(secret) << error;
  EXPECT_EQ(secret->text, kSecret);
  EXPECT_EQ(secret->adminUser, "admin");
  // Clearing the file leaves the command as the only admin source.
  sources.adminPasswordFile.clear();
  // The command prints the account it finds in its environment, so a secret equal to the address
  // passed in shows both that the variable is set for the command and that the line end is taken
  // off its output.
  sources.adminPasswordCommand = "printf '%s\\n' \"$VANTREL_IMAP_ACCOUNT\"";
  secret = ObtainSecret(sources, "imaps://alice@host/", error);
  ASSERT_TRUE(secret) << error;
  EXPECT_EQ(secret->text, "imaps://alice@host/");
  unsetenv(kPasswordVariable);
}

struct MismatchRow {
  const char* name;
  CredentialSources sources;
  const char* login;
  bool refused;
};

// The sources are filled by position, so a change in the order of the struct's members would
// silently change what these rows test. Two combinations are refused: an admin user beside a login
// that already names one after the asterisk, and an admin password with no admin named in either
// place.
const MismatchRow kMismatchRows[] = {
    {"admin user for a user", {"", "", "admin", "pw", ""}, "alice", false},
    {"admin user and a master login", {"", "", "admin", "pw", ""}, "alice*admin", true},
    {"admin password and a master login", {"", "", "", "", "cmd"}, "alice*admin", false},
    {"admin password for a user alone", {"", "", "", "pw", ""}, "alice", true},
    {"the user's own password", {"cmd", "", "", "", ""}, "alice", false},
    {"master login with a password command", {"cmd", "", "", "", ""}, "alice*admin", false},
};

class AdminLogin : public ::testing::TestWithParam<MismatchRow> {};

TEST_P(AdminLogin, PartsThatDoNotGoTogetherAreRefused) {
  const MismatchRow& row = GetParam();
  // An empty result means the parts fit together; the wording of a refusal is not checked here.
  EXPECT_EQ(!AdminLoginMismatch(row.sources, row.login).empty(), row.refused);
}

INSTANTIATE_TEST_SUITE_P(Rows, AdminLogin, ::testing::ValuesIn(kMismatchRows),
                         vantrel::testing::RowName());

}  // namespace
}  // namespace vantrel::imap
