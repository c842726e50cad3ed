// vantrel-batch must make exactly the new file (and detached files) that the program's
// window makes with the same decisions: both are driven from one table of cases.
#include <filesystem>
#include <map>

#include "batch_fixtures.h"
#include "batch_harness.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// A mail file made by tools/mailgen, or "" when Python is not there.
std::string GeneratedMbox() {
  ScratchDir dir;
  const std::string path = dir.Path("g.mbox");
  const std::string command = std::string("python3 '") + VANTREL_MAILGEN +
                              "' --quiet --seed 11 --messages 12 --attachment-size 10:3000"
                              " --expunged 0.2 --forwarded 0.3 --encoded-words 0.3 -o '" +
                              path + "'";
  if (std::system(command.c_str()) != 0) return {};
  return ReadFile(path);
}

struct EquivalenceCase {
  const char* name;
  std::string (*mail)();
  // The tool's options; "@out" stands for the absolute path of the folder "out". No
  // options: the decisions go to the tool as a decisions file.
  std::vector<std::string> args;
  std::vector<Decision> decisions;  // what the window's user clicks, stop by stop
};

std::vector<Decision> CycleOfDecisions() {
  std::vector<Decision> out;
  for (int i = 0; i < 60; ++i) {
    out.push_back(i % 3 == 0   ? Keep()
                  : i % 3 == 1 ? Delete()
                               : DetachAs("out/part-" + std::to_string(i) + ".bin"));
  }
  return out;
}

const EquivalenceCase kCases[] = {
    {"default keeps all", ListingMbox, {"--quiet"}, {}},
    {"keep", ListingMbox, {"--keep"}, {Keep(), Keep(), Keep()}},
    {"delete", ListingMbox, {"--delete"}, {Delete(), Delete(), Delete()}},
    {"delete by extension",
     ListingMbox,
     {"--delete", "--ext", "PDF,jpg"},
     {Delete(), Keep(), Delete()}},
    {"delete by size", ListingMbox, {"--delete", "--larger-than", "2"}, {Delete(), Keep(), Keep()}},
    {"both filters",
     ListingMbox,
     {"--delete", "--larger-than", "0", "--ext", "txt"},
     {Keep(), Delete(), Keep()}},
    // The save dialog shows the windows-1252 name; the path it gives back is UTF-8.
    {"detach into a folder",
     ListingMbox,
     {"--detach", "@out", "--ext", "pdf,txt"},
     {DetachAs("out/r\u00e9sum\u00e9.pdf"), DetachAs("out/notes.txt"), Keep()}},
    {"decisions",
     ListingMbox,
     {},
     {DetachAs("out/saved.pdf"), Delete(), DetachAs("out/photo.jpg")}},
    {"decisions, missing lines keep", ListingMbox, {}, {Keep(), DetachAs("out/notes.txt")}},
    {"detach with name collisions",
     CollisionsMbox,
     {"--detach", "@out"},
     {DetachAs("out/photo.jpg"), DetachAs("out/photo (2).jpg"), DetachAs("out/archive.tar.gz"),
      DetachAs("out/escape.txt"), DetachAs("out/README")}},
    {"generated mail file", GeneratedMbox, {}, CycleOfDecisions()},
};

std::map<std::string, std::string> FilesUnder(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path().string());
  return files;
}

class BatchEquivalence : public ::testing::TestWithParam<EquivalenceCase> {};

TEST_P(BatchEquivalence, NewFileAndSavedFilesEqualTheWindowProgramsOnes) {
  const EquivalenceCase& c = GetParam();
  const std::string mail = c.mail();
  if (mail.empty()) GTEST_SKIP() << "python3 is needed to generate the mail file";
  WalkRun window;
  const ScratchDir& dir = window.dir;
  fs::create_directory(dir.Path("out"));
  const std::string windowNew = window.Run(mail, c.decisions);
  EXPECT_EQ(window.state.Outcome, RunOutcome::Completed);
  EXPECT_FALSE(window.stops.empty()) << "the fixture must stop at attachments";
  fs::rename(dir.Path("Inbox.new"), dir.Path("window.new"));
  fs::rename(dir.Path("out"), dir.Path("window-out"));
  fs::create_directory(dir.Path("out"));

  std::vector<std::string> args;
  if (c.args.empty()) {
    WriteFile(dir.Path("decisions.txt"), DecisionsFileText(dir, c.decisions));
    args = {"--decisions", "decisions.txt", "--quiet"};
  }
  for (const std::string& a : c.args) args.push_back(a == "@out" ? dir.Path("out") : a);
  args.push_back("Inbox.mbx");
  const ToolResult result = RunToolOn("Inbox.mbx", args, dir);

  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(windowNew.empty());
  EXPECT_TRUE(ReadFile(dir.Path("Inbox.new")) == windowNew) << "new files differ";
  EXPECT_EQ(FilesUnder(dir.Path("out")), FilesUnder(dir.Path("window-out")));
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchEquivalence, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// Every real mail file of the corpus, every attachment deleted: the tool and the window's
// engine run agree on the new file, and on whether the file can be processed at all.
TEST(BatchCorpus, DeleteAllGivesTheWindowsNewFile) {
  const fs::path corpus = VANTREL_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no mail corpus at " << corpus;
  const std::vector<Decision> deleteAll(100000, Delete());
  int compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == "MANIFEST.tsv" || name == "README.md") continue;
    SCOPED_TRACE(entry.path().string());
    WalkRun window;
    const std::string windowNew = window.Run(ReadFile(entry.path().string()), deleteAll);
    const bool completed = window.state.Outcome == RunOutcome::Completed;
    fs::remove(window.dir.Path("Inbox.new"));

    const ToolResult result = RunToolOn("Inbox.mbx", {"--delete", "Inbox.mbx"}, window.dir);
    EXPECT_EQ(result.exitCode, completed ? 0 : 2) << result.err;
    if (completed) {
      EXPECT_TRUE(ReadFile(window.dir.Path("Inbox.new")) == windowNew) << "new files differ";
      EXPECT_TRUE(result.err.find(std::to_string(window.stops.size()) + " attachments: 0 kept, " +
                                  std::to_string(window.stops.size()) + " deleted") !=
                  std::string::npos)
          << result.err;
    }
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace vantrel::testing
