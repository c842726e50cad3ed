// The removed-attachments part: a plain-text part "RemovedAttachments.txt" that takes the
// place of the attachments removed from a multipart and lists each of them. When a
// message's whole body was the attachment, the listing becomes the message's body.
#pragma once

#include <string_view>

#include "processing_state.h"

namespace vantrel {

// The part's header lines for an all-ASCII listing. A listing with other characters says
// charset=UTF-8 and 8bit instead.
inline constexpr std::string_view kListingHeaderLines =
    "Content-Type: text/plain;"
    "\n name=\"RemovedAttachments.txt\""
    "\nContent-Transfer-Encoding: 7bit"
    "\nContent-Disposition: inline;"
    "\n filename=\"RemovedAttachments.txt\"\n";
inline constexpr std::string_view kListingTitle = "\nDetached/Deleted attachments:\n";

// Writes the part header block on hand (PartHeaderBuffer, its delimiter line first) as it
// stands and empties it: the part goes into the new file.
void WritePartHeader(ProcessingState& state);
// Drops the header block of the attachment on display (and the delimiter line at its
// start); the first such delimiter of a multipart is kept to open the listing. For a
// message whose whole body is the attachment, the header block is kept without its
// Content-Type, Content-Transfer-Encoding and Content-Disposition fields, whose place the
// listing's own take.
void DropAttachmentPart(ProcessingState& state);
// Adds the listing line of the attachment on display: action "deleted" with no folder, or
// "saved in: " with the folder it was saved in, and the name of the file there when it is
// not the attachment's own.
void AppendListingLine(ProcessingState& state, std::string_view action, std::string_view folder,
                       std::string_view fileName = {});
// Writes the listing of the current multipart, if anything was removed from it, as a part
// of its own: its delimiter line, the part and two line ends. Afterwards nothing is pending.
void WritePendingListing(ProcessingState& state);
// Writes the pending listings of the multipart being walked and of all that enclose it,
// innermost first, and leaves them all (at a message separator: a message begins).
void WriteAllPendingListings(ProcessingState& state);
// Before the mail file ends: writes the header blocks being gathered and every pending
// listing, so that nothing of the mail file is lost.
void WriteWhatIsHeld(ProcessingState& state);

}  // namespace vantrel
