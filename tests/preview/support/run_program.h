// Runs another program directly (no shell) and waits for it, for comparisons with djpeg.
#pragma once

#include <string>
#include <vector>

namespace vantrel::testing {

// Whether `name` is an executable in one of PATH's directories.
bool ProgramOnPath(const std::string& name);
// Runs argv[0] (looked up on PATH) with the arguments; its exit status, or -1.
int RunProgram(const std::vector<std::string>& argv);

}  // namespace vantrel::testing
