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
                               : Detach("out/part-" + std::to_string(i) + ".bin"));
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
    {"detach into a folder",
     ListingMbox,
     {"--detach", "@out", "--ext", "pdf,txt"},
     {Detach("out/r\xe9sum\xe9.pdf"), Detach("out/notes.txt"), Keep()}},
    {"decisions", ListingMbox, {}, {Detach("out/saved.pdf"), Delete(), Detach("out/photo.jpg")}},
    {"decisions, missing lines keep", ListingMbox, {}, {Keep(), Detach("out/notes.txt")}},
    {"detach with name collisions",
     CollisionsMbox,
     {"--detach", "@out"},
     {Detach("out/photo.jpg"), Detach("out/photo (2).jpg"), Detach("out/archive.tar.gz"),
      Detach("out/escape.txt"), Detach("out/README")}},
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
  ScratchDir dir;
  WriteFile(dir.Path("m.mbox"), mail);

  fs::create_directory(dir.Path("out"));
  const int stops = RunEngineLikeTheWindow(dir, "m.mbox", c.decisions);
  EXPECT_GT(stops, 0) << "the fixture must stop at attachments";
  fs::rename(dir.Path("m.new"), dir.Path("window.new"));
  fs::rename(dir.Path("out"), dir.Path("window-out"));
  fs::create_directory(dir.Path("out"));

  std::vector<std::string> args;
  if (c.args.empty()) {
    WriteFile(dir.Path("decisions.txt"), DecisionsFileText(dir, c.decisions));
    args = {"--decisions", "decisions.txt", "--quiet"};
  }
  for (const std::string& a : c.args) args.push_back(a == "@out" ? dir.Path("out") : a);
  args.push_back("m.mbox");
  const ToolResult result = RunToolOn("m.mbox", args, dir);

  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "");
  const std::string windowNew = ReadFile(dir.Path("window.new"));
  EXPECT_FALSE(windowNew.empty());
  EXPECT_TRUE(ReadFile(dir.Path("m.new")) == windowNew) << "new files differ";
  EXPECT_EQ(FilesUnder(dir.Path("out")), FilesUnder(dir.Path("window-out")));
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchEquivalence, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace vantrel::testing
