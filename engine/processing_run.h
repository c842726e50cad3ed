// The one processing run of a launch: choosing the mail file, opening both files, the
// format check, the hand-over to the walker, and the end of the run.
#pragma once

#include <string>

#include "processing_state.h"

namespace vantrel {

void StartProcessingRun(ProcessingState& state);
// Only the line stream's end (through the run's handler, inside the read that found no more
// data) leads here. At the end of the mail file it first writes what the walk had gathered
// and not yet written (HeaderBuffer unless MessageDeleted, then PartHeaderBuffer) and empties
// both, then closes the new file and reports; writes after that are dropped. So the walker
// needs to write nothing after a read that returned 0.
void EndProcessingRun(ProcessingState& state, StreamEnd why);

// The path without the extension of its file name (from the last dot, when something follows it).
std::string PathWithoutExtension(const std::string& path);
// The mail file's path without its extension, followed by ".new".
std::string NewFilePathFor(const std::string& mailFilePath);
// The drive and folder part of a path, with its closing separator ("" when there is none).
std::string FolderOf(const std::string& path);

}  // namespace vantrel
