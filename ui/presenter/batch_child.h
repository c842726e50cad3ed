// The window's way to vantrel-batch for what only the batch tool does (putting detached files
// back): the tool runs as a child process on the same engine, its arguments handed over as a
// list, never through a shell, and what it wrote comes back as one text.
#pragma once

#include <string>
#include <vector>

#include "result_in_place.h"

namespace vantrel {

struct BatchOutcome {
  bool started = false;
  int exitCode = -1;    // the tool's exit status; -1 when it did not end by itself
  std::string output;   // standard output and standard error, as the tool wrote them
  std::string problem;  // why it could not be started
};

BatchOutcome RunBatchTool(const std::vector<std::string>& arguments);

// A folder that files were detached into: it holds their manifest.
bool HoldsDetachManifest(const std::string& folder);

// What the window tells of vantrel-batch --restore FOLDER STORE: its own counts and
// refusals, done only when every file went back.
PlacementTold PutBackTold(const BatchOutcome& outcome, const std::string& folder,
                          const std::string& store);

// vantrel-batch beside the window's program, else where the build made it.
std::string BatchToolPath();

}  // namespace vantrel
