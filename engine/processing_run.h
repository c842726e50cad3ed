// The one processing run of a launch: choosing the mail file, opening both files, the
// format check, the hand-over to the walker, and the end of the run.
#pragma once

#include <string>

#include "processing_state.h"

namespace vantrel {

void StartProcessingRun(ProcessingState& state);
// The one end of a run that got under way: the walk calls it when it has finished. At the
// end of the mail file it first writes what the walk holds unwritten (the header block
// being gathered unless the message is expunged, a part header block, every pending
// listing), then closes the new file, on the disk, and reports: "End of process", or
// "Processing stopped" after a read or write error.
void FinishRun(ProcessingState& state);

// The path without the extension of its file name (from the last dot, when something follows it).
std::string PathWithoutExtension(const std::string& path);
// The mail file's path without its extension, followed by ".new".
std::string NewFilePathFor(const std::string& mailFilePath);
// The drive and folder part of a path, with its closing separator ("" when there is none).
std::string FolderOf(const std::string& path);
// The file name after that folder.
std::string FileNameOf(const std::string& path);

}  // namespace vantrel
