// The removed-attachments part: a plain-text part "RemovedAttachments.txt" that takes the
// place of the attachments removed from a multipart and lists each of them.
#pragma once

#include <string_view>

#include "processing_state.h"

namespace vantrel {

inline constexpr std::string_view kTracerHeader =
    "Content-Type: text/plain;"
    "\n name=\"RemovedAttachments.txt\""
    "\nContent-Transfer-Encoding: 7bit"
    "\nContent-Disposition: inline;"
    "\n filename=\"RemovedAttachments.txt\""
    "\n\nDetached/Deleted attachments:\n";

// Drops the header block of the attachment on display (and the delimiter line at its
// start); the first such delimiter of a multipart is kept to open the listing.
void DropAttachmentPart(ProcessingState& state);
// Adds the listing line of the attachment on display: action "deleted" with no folder, or
// "saved in: " with the folder it was saved in.
void AppendTracerLine(ProcessingState& state, std::string_view action, std::string_view folder);
// Writes the listing of the current multipart, if anything was removed from it, as a part
// of its own: its delimiter line, TracerText and two line feeds. Afterwards nothing is
// pending.
void WritePendingTracerPart(ProcessingState& state);
// Forgets the listing (at the start of each message).
void ResetTracer(ProcessingState& state);

}  // namespace vantrel
