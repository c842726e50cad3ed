/*
 * Runs the batch tool as a child process and turns its outcome into the text of a message box.
 * RunBatchTool passes on exit status and output unjudged; PutBackTold then judges success from
 * that outcome alone, starting no process and reading no folder itself. HoldsDetachManifest is a
 * separate test on disk that needs neither.
 */
#include "batch_child.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "manifest.h"
#include "platform.h"

namespace vantrel {

namespace {

// What is kept of the tool's text: its counts and refusals fit many times over.
constexpr std::size_t kOutputLimit = std::size_t{1} << 20;

}  // namespace

BatchOutcome RunBatchTool(const std::vector<std::string>& arguments) {
  const platform::ProgramRun run =
      platform::RunProgram(BatchToolPath(), arguments, true, kOutputLimit);
  return {run.started, run.exitCode, run.output, run.problem};
}

bool HoldsDetachManifest(const std::string& folder) {
  // With the error code overload a missing or unreadable folder gives false instead of an
  // exception.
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
    // The line keeps its newline, so the pieces join up again as the tool wrote them. A last line
    // without one runs to the end of the text; either way at least one character is taken, so the
    // loop ends.
    std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
    rest.remove_prefix(line.size());
    if (line.substr(0, kPrefix.size()) == kPrefix) line.remove_prefix(kPrefix.size());
    said += line;
  }
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  // Success hangs on exit status 0 alone, whatever the output says; -1 counts as not done and also
  // adds the closing sentence.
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
