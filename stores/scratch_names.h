// Work files of a run inside a store: names that no other run and no mail program takes,
// so that what a stopped run left can be told apart and cleared.
#pragma once

#include <string>
#include <vector>

namespace vantrel::stores {

// `folder`/`prefix`PID-N-RANDOM: N counts up over the whole process.
std::string ScratchPathIn(const std::string& folder, const std::string& prefix);

// Whether `name` is a scratch name with `prefix` (of this or an earlier run).
bool IsScratchName(const std::string& name, const std::string& prefix);

// Whether the scratch name belongs to a process that is still running (another run on the
// same store, or this one).
bool ScratchOfARunningProcess(const std::string& name, const std::string& prefix);

// Removes the scratch files with `prefix` in `folder` that no running process owns, but for
// the paths in `keep`.
void RemoveStaleScratch(const std::string& folder, const std::string& prefix,
                        const std::vector<std::string>& keep);

// Gives `file` the owner, permissions and modification time of `original`: a mail program
// takes a message's time from its file, and mail is often readable by its owner alone.
void TakeModeAndTimeOf(const std::string& original, const std::string& file);

}  // namespace vantrel::stores
