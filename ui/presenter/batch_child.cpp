#include "batch_child.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "manifest.h"
#include "platform.h"

extern char** environ;

namespace vantrel {

namespace {

// What is kept of the tool's text: its counts and refusals fit many times over.
constexpr std::size_t kOutputLimit = std::size_t{1} << 20;

}  // namespace

BatchOutcome RunBatchTool(const std::vector<std::string>& arguments) {
  BatchOutcome outcome;
  std::string program = BatchToolPath();
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    outcome.problem = "no pipe could be made";
    return outcome;
  }
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    outcome.problem = program + " could not be started: " +
                      std::error_code(spawned, std::generic_category()).message();
    return outcome;
  }
  outcome.started = true;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Read on past the limit, so that the tool is never stuck on a full pipe.
    if (outcome.output.size() < kOutputLimit) outcome.output.append(buffer, std::size_t(n));
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  return outcome;
}

bool HoldsDetachManifest(const std::string& folder) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(folder) / stores::kManifestJsonName,
                                          ec);
}

PlacementTold PutBackTold(const BatchOutcome& outcome, const std::string& folder,
                          const std::string& store) {
  PlacementTold told;
  told.caption = "Put Detached Files Back";
  if (!outcome.started) {
    told.text =
        "The files detached into\n" + folder + "\nwere not put back: " + outcome.problem + ".";
    return told;
  }
  // The tool's lines without its name in front: the box says who speaks.
  std::string said;
  constexpr std::string_view kPrefix = "vantrel-batch: ";
  std::string_view rest = outcome.output;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
    rest.remove_prefix(line.size());
    if (line.substr(0, kPrefix.size()) == kPrefix) line.remove_prefix(kPrefix.size());
    said += line;
  }
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  told.done = outcome.exitCode == 0;
  told.text = told.done ? "The files detached into\n" + folder + "\nare back in the messages of\n" +
                              store + "\nin a new file beside it; the original is as it was."
                        : "Not every file detached into\n" + folder +
                              "\ncould be put back into the messages of\n" + store + ".";
  if (!said.empty()) told.text += "\n\n" + said;
  if (outcome.exitCode < 0) told.text += "\n\nvantrel-batch did not end by itself.";
  return told;
}

std::string BatchToolPath() {
  return platform::HelperProgramPath("vantrel-batch", VANTREL_BATCH_BUILT);
}

}  // namespace vantrel
