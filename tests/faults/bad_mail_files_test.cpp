// Mail files the batch tool must refuse with a message, without hanging and without
// writing anything: a folder, a named pipe, an empty file, and a new file's path that is a
// link to the mail file itself (writing there would empty the mail file).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "fault_harness.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

#ifdef VANTREL_BATCH_EXE
struct BadMailFileCase {
  const char* name;
  void (*make)(const ScratchDir& dir);  // makes m.mbox (and whatever else the case needs)
  const char* message;
};

// A failure names the case, not the bytes of its record.
void PrintTo(const BadMailFileCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kMail = Crlf("From - Mon Jan 12 10:00:00 2004\nSubject: s\n\nbody\n\n");

const BadMailFileCase kBadMailFiles[] = {
    // A folder is a place to look for mail files; one without any is refused.
    {"AFolder", [](const ScratchDir& dir) { fs::create_directory(dir.Path("m.mbox")); },
     "no mail files below the folder"},
    {"ANamedPipe", [](const ScratchDir& dir) { mkfifo(dir.Path("m.mbox").c_str(), 0600); },
     "It is not a regular file."},
    {"AnEmptyFile", [](const ScratchDir& dir) { WriteFile(dir.Path("m.mbox"), ""); },
     "m.mbox is not in Mbox format"},
    {"NoMailFile", [](const ScratchDir& dir) { WriteFile(dir.Path("m.mbox"), "Dear diary,\n"); },
     "m.mbox is not in Mbox format"},
    {"TheNewFilePathALinkToTheMailFile",
     [](const ScratchDir& dir) {
       WriteFile(dir.Path("m.mbox"), kMail);
       fs::create_symlink("m.mbox", dir.Path("m.new"));
     },
     "would be the mail file itself"},
};

class BadMailFile : public ::testing::TestWithParam<BadMailFileCase> {};

TEST_P(BadMailFile, IsRefusedWithAMessageAndNothingWritten) {
  ScratchDir dir;
  GetParam().make(dir);
  std::set<std::string> before;
  for (const auto& entry : fs::directory_iterator(dir.Root())) {
    before.insert(entry.path().filename().string());
  }
  const bool regular = fs::is_regular_file(dir.Path("m.mbox"));
  const std::string mail = regular ? ReadFile(dir.Path("m.mbox")) : std::string();

  const BatchResult r = RunBatch(dir, {"--delete", "m.mbox"});
  EXPECT_EQ(r.signal, 0) << "the tool hung or crashed";
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  if (regular) {
    EXPECT_EQ(ReadFile(dir.Path("m.mbox")), mail);
  }
  for (const auto& entry : fs::directory_iterator(dir.Root())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(before.count(name)) << "written: " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadMailFile, ::testing::ValuesIn(kBadMailFiles),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

}  // namespace
}  // namespace vantrel::testing
