// The parts Thunderbird leaves in a message in place of an attachment it detached or
// deleted, written in their place instead of the removed-attachments listing: Thunderbird
// then shows the attachment as detached (and opens the saved file) or as deleted.
//
// The forms are Thunderbird's own (mailnews/mime/src/mimemult.cpp, MimeMultipart_parse_line,
// when it strips a part): the new header lines, an empty line, the note "You deleted an
// attachment from this message. The original MIME headers for the attachment were:", the
// original header lines and their empty line, and the line end that the part's body ended
// with before the next delimiter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "processing_state.h"

namespace vantrel {

// Whether the attachment on display is replaced by Thunderbird's part: the run asks for
// it and the attachment is a part of a multipart (a message whose whole body is the
// attachment keeps the listing, which takes the place of the body).
bool UsesThunderbirdPart(const ProcessingState& state);

// Writes the delimiter line and Thunderbird's part for the attachment on display, deleted
// or detached into the file at `savedPath`, and empties the part's header block.
void WriteThunderbirdDeletedPart(ProcessingState& state);
void WriteThunderbirdDetachedPart(ProcessingState& state, const std::string& savedPath);

// "file://" and the absolute path, each byte other than a letter, a digit, "-", ".", "_",
// "~", "/" and ":" (a drive's) percent-encoded (the path is UTF-8).
std::string FileUrlOf(const std::string& path);

// The time of day as Thunderbird dates its changes, "Wed Oct 06 17:28:24 2010", from local
// time in seconds since 1970-01-01 00:00 of that time.
std::string AlteredDate(std::int64_t localSeconds);

}  // namespace vantrel
