// The one processing run of a launch: choosing the mail file, opening both files, the
// format check, the hand-over to the walker, and the end of the run.
#pragma once

#include <optional>
#include <string>

#include "processing_state.h"

namespace vantrel {

// Opens the chosen mail file (no value or an empty path: none was chosen, and the run ends)
// and the new file beside it, checks the format and walks up to the first stop.
void StartProcessingRun(ProcessingState& state, const std::optional<std::string>& chosen);
// The one end of a run that got under way: the walk calls it when it has finished. At the
// end of the mail file it first writes what the walk holds unwritten (the header block
// being gathered unless the message is expunged, a part header block, every pending
// listing), then closes the new file, on the disk, and reports the end, after a read or write
// error with a notice "Processing stopped".
void FinishRun(ProcessingState& state);
// Tells the listener that the run has ended, with its outcome and counts.
void ReportRunEnd(ProcessingState& state);

// The path without the extension of its file name (from the last dot, when something follows it).
std::string PathWithoutExtension(const std::string& path);
// The mail file's path without its extension, followed by ".new".
std::string NewFilePathFor(const std::string& mailFilePath);
// The drive and folder part of a path, with its closing separator ("" when there is none).
std::string FolderOf(const std::string& path);
// The file name part of a path.
std::string FileNameOf(const std::string& path);

}  // namespace vantrel
