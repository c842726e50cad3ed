// Attachment names written to do harm: folders in the name, control characters, an encoded
// line feed, a name longer than any file system takes. The save dialog proposes a plain
// file name, the batch tool writes nothing outside its folder, and the listing of removed
// attachments stays one line per attachment.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fault_harness.h"
#include "save_name.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

struct HostileName {
  const char* what;
  std::string name;  // as written between the quotation marks of name="..."
};

const std::vector<HostileName>& HostileNames() {
  static const std::vector<HostileName> names = {
      {"parent folders", "../../x"},
      {"an absolute path", "/etc/passwd"},
      {"a backslash", "a\\b"},
      {"control characters", "ctl\x01\x1b[31m\x7f.txt"},
      {"a CR inside (CR CR reads as one CR)", "cr\r\rinside.txt"},
      {"an encoded word that decodes to a line feed", "=?iso-8859-1?B?ZXZpbAoudHh0?="},
      {"an encoded Q word with a line feed code", "=?iso-8859-1?Q?evil=0A.txt?="},
      {"a name of 1000 characters", std::string(996, 'n') + ".txt"},
  };
  return names;
}

std::string HostileMail() {
  std::string mail;
  for (const HostileName& n : HostileNames()) mail += OneAttachmentMessage(n.name);
  return mail;
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
  });
}

TEST(HostileNames, SaveDialogProposesAPlainFileNameAndTheListingStaysOneLineEach) {
  WalkRun run;
  std::vector<Decision> decisions(HostileNames().size(), Delete());
  const std::string newFile = run.Run(HostileMail(), decisions);
  ASSERT_EQ(run.state.Outcome, RunOutcome::Completed);
  ASSERT_EQ(run.stops.size(), HostileNames().size());
  EXPECT_EQ(ReadFile(run.MailPath()), HostileMail());

  // The names as the dialog would propose them, one stop at a time.
  WalkRun ask;
  ask.Start(HostileMail());
  for (const HostileName& n : HostileNames()) {
    SCOPED_TRACE(n.what);
    ASSERT_EQ(ask.state.State, RunState::Waiting);
    const std::string proposed = ProposedSaveName(ask.listener.attachment.name);
    EXPECT_TRUE(IsPlainFileName(proposed)) << proposed;
    ask.Decide(Keep());
  }

  // Each listing line is one CR LF line of its own: no name carries a line end in.
  std::size_t listed = 0;
  for (std::size_t at = 0; (at = newFile.find("Attachment \"", at)) != std::string::npos; ++at) {
    ++listed;
    const std::size_t end = newFile.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = newFile.substr(at, end - at);
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with("\" was deleted")) << line;
  }
  EXPECT_EQ(listed, HostileNames().size());
}

// A folder is the user's to name, and a line end can be part of its name; in the listing it
// must not begin a line of its own, which a mail reader could take for the next message or
// for the end of the multipart.
TEST(HostileNames, AFolderNameKeepsTheListingLineWhole) {
  WalkRun run;
  const std::string folder = "odd\nFrom evil@example.org Mon Jan  1 00:00:00 2024\r\n--b";
  fs::create_directories(run.dir.Path(folder));
  const std::string newFile = run.Run(OneAttachmentMessage("f.txt"), {DetachAs(folder + "/f.txt")});
  ASSERT_EQ(run.state.Outcome, RunOutcome::Completed);
  EXPECT_TRUE(fs::exists(run.dir.Path(folder + "/f.txt")));
  const std::size_t at = newFile.find("Attachment \"f.txt\" was saved in: ");
  ASSERT_NE(at, std::string::npos) << newFile;
  const std::string line = newFile.substr(at, newFile.find("\r\n", at) - at);
  EXPECT_TRUE(
      line.ends_with("odd_From evil@example.org Mon Jan  1 00:00:00 2024__--b/ and "
                     "removed from mail"))
      << line;
}

#ifdef VANTREL_BATCH_EXE
std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

TEST(HostileNames, BatchToolWritesOnlyInsideItsFolder) {
  ScratchDir dir;
  fs::create_directories(dir.Path("deep/down"));
  const std::string mailPath = "deep/down/m.mbox";
  WriteFile(dir.Path(mailPath), HostileMail());
  const std::uint64_t checksum = FileChecksum(dir.Path(mailPath));
  const std::uint64_t passwd = FileChecksum("/etc/passwd");

  const BatchResult r = RunBatch(dir, {"--detach", "deep/down/out", "--quiet", mailPath});
  EXPECT_EQ(r.signal, 0);
  EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.exitCode << r.err;

  std::set<std::string> expected = {mailPath, "deep/down/m.new"};
  for (const std::string& file : FilesUnder(dir.Root())) {
    if (file.rfind("deep/down/out/", 0) == 0) {
      EXPECT_TRUE(IsPlainFileName(file.substr(14))) << file;
      EXPECT_LE(file.size() - 14, 255u) << file;
    } else {
      EXPECT_TRUE(expected.count(file)) << "written outside the detach folder: " << file;
    }
  }
  EXPECT_FALSE(fs::exists(dir.Path("x"))) << "../../x left the folder";
  EXPECT_EQ(FileChecksum(dir.Path(mailPath)), checksum);
  EXPECT_EQ(FileChecksum("/etc/passwd"), passwd);

  // Whatever was not saved is still in the new file: one listing line per saved file.
  const std::string newFile = ReadFile(dir.Path("deep/down/m.new"));
  std::size_t listed = 0;
  for (std::size_t at = 0; (at = newFile.find("Attachment \"", at)) != std::string::npos; ++at) {
    ++listed;
  }
  const std::size_t saved =
      fs::exists(dir.Path("deep/down/out"))
          ? FilesUnder(dir.Path("deep/down/out")).size() -
                (fs::exists(dir.Path("deep/down/out/vantrel-manifest.jsonl")) ? 1 : 0)
          : 0;
  EXPECT_EQ(listed, saved);
  EXPECT_EQ(r.exitCode == 0, saved == HostileNames().size()) << r.err;
}
#endif

}  // namespace
}  // namespace vantrel::testing
