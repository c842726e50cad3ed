// Runs the built vantrel-batch on small mail files. The engine run that the window drives
// (WalkRun of the walker's tests) makes the files the tool's output is compared with.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "same_bytes.h"
#include "scratch_dir.h"
#include "walk_run.h"

namespace vantrel::testing {

inline std::string Base64Lines(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k)
      v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k) text += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
  }
  std::string lines;
  for (std::size_t i = 0; i < text.size(); i += 76) lines += text.substr(i, 76) + "\n";
  return lines;
}

// Says what the text was when the part is missing from it.
inline ::testing::AssertionResult Contains(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << part << "\" is not in:\n" << text;
}

struct ToolResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs vantrel-batch with `args` in `dir` (UTC as local time, standard error no terminal),
// with `extraEnv` ("NAME=value") added to the environment; through `launcher` (a program and
// its arguments, such as setpriv's to run as another user) when one is given.
inline ToolResult RunTool(const std::vector<std::string>& args, const std::filesystem::path& dir,
                          std::vector<std::string> extraEnv = {},
                          const std::vector<std::string>& launcher = {}) {
  const std::string outPath = (dir / ".tool-stdout").string();
  const std::string errPath = (dir / ".tool-stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<char*> argv;
  for (const std::string& a : launcher) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(const_cast<char*>(VANTREL_BATCH_EXE));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> env;
  std::string tz = "TZ=UTC";
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).substr(0, 3) != "TZ=") env.push_back(*e);
  env.push_back(tz.data());
  for (std::string& e : extraEnv) env.push_back(e.data());
  env.push_back(nullptr);

  ToolResult result;
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

// Runs the tool and checks that the mail file `mail` (a name in `dir`) was not touched.
inline ToolResult RunToolOn(const std::string& mail, const std::vector<std::string>& args,
                            const std::filesystem::path& dir) {
  const std::string before = ReadFile((dir / mail).string());
  ToolResult result = RunTool(args, dir);
  EXPECT_TRUE(SameBytes(ReadFile((dir / mail).string()), before)) << "the mail file was changed";
  return result;
}

inline ToolResult RunTool(const std::vector<std::string>& args, const ScratchDir& dir) {
  return RunTool(args, dir.Root());
}
inline ToolResult RunToolOn(const std::string& mail, const std::vector<std::string>& args,
                            const ScratchDir& dir) {
  return RunToolOn(mail, args, dir.Root());
}

// The decisions file for the tool; detach paths are absolute, as the save dialog gives them.
inline std::string DecisionsFileText(const std::filesystem::path& dir,
                                     const std::vector<Decision>& decisions) {
  std::string text;
  for (const Decision& d : decisions) {
    text += d.choice == DecisionChoice::Keep     ? "keep\n"
            : d.choice == DecisionChoice::Delete ? "delete\n"
                                                 : "detach " + (dir / d.saveAs).string() + "\n";
  }
  return text;
}

}  // namespace vantrel::testing
