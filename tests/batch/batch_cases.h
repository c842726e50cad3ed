// One table of cases for comparing vantrel-batch with the window: each case is a mail
// file, the tool's options and the clicks of the window's user that mean the same.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "batch_fixtures.h"
#include "batch_harness.h"

namespace vantrel::testing {

namespace fs = std::filesystem;

// A mail file made by tools/mailgen, or "" when Python is not there.
inline std::string GeneratedMbox() {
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

// A failure names the case, not the bytes of its record.
inline void PrintTo(const EquivalenceCase& c, std::ostream* os) {
  *os << c.name;
}

inline std::vector<Decision> CycleOfDecisions() {
  std::vector<Decision> out;
  for (int i = 0; i < 60; ++i) {
    out.push_back(i % 3 == 0   ? Keep()
                  : i % 3 == 1 ? Delete()
                               : DetachAs("out/part-" + std::to_string(i) + ".bin"));
  }
  return out;
}

inline const std::vector<EquivalenceCase>& EquivalenceCases() {
  static const std::vector<EquivalenceCase> cases = {
      {"default keeps all", ListingMbox, {"--quiet"}, {}},
      {"keep", ListingMbox, {"--keep"}, {Keep(), Keep(), Keep(), Keep()}},
      // The forwarded mail is kept and walked; the picture inside it goes.
      {"delete", ListingMbox, {"--delete"}, {Delete(), Delete(), Keep(), Delete()}},
      {"delete by extension",
       ListingMbox,
       {"--delete", "--ext", "PDF,jpg"},
       {Delete(), Keep(), Keep(), Delete()}},
      {"delete forwarded mails by their extension",
       ListingMbox,
       {"--delete", "--ext", "eml"},
       {Keep(), Keep(), Delete()}},
      {"delete by size",
       ListingMbox,
       {"--delete", "--larger-than", "2"},
       {Delete(), Keep(), Keep()}},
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
       {DetachAs("out/saved.pdf"), Delete(), Keep(), DetachAs("out/photo.jpg")}},
      {"decisions, missing lines keep", ListingMbox, {}, {Keep(), DetachAs("out/notes.txt")}},
      {"detach with name collisions",
       CollisionsMbox,
       {"--detach", "@out"},
       {DetachAs("out/photo.jpg"), DetachAs("out/photo (2).jpg"), DetachAs("out/archive.tar.gz"),
        DetachAs("out/escape.txt"), DetachAs("out/README")}},
      {"generated mail file", GeneratedMbox, {}, CycleOfDecisions()},
  };
  return cases;
}

// The files below `root`, without the manifest the batch tool keeps of what it detached.
inline std::map<std::string, std::string> FilesUnder(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().filename() != "vantrel-manifest.jsonl")
      files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path().string());
  return files;
}

// The tool's arguments for a case, run in `dir` on `mail`.
inline std::vector<std::string> ToolArgsFor(const EquivalenceCase& c, const fs::path& dir,
                                            const std::string& mail) {
  std::vector<std::string> args;
  if (c.args.empty()) {
    WriteFile((dir / "decisions.txt").string(), DecisionsFileText(dir, c.decisions));
    args = {"--decisions", "decisions.txt", "--quiet"};
  }
  for (const std::string& a : c.args) args.push_back(a == "@out" ? (dir / "out").string() : a);
  args.push_back(mail);
  return args;
}

inline std::string CaseName(const ::testing::TestParamInfo<EquivalenceCase>& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

}  // namespace vantrel::testing
