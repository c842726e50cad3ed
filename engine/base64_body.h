// The body of a base64 attachment: measured, then decoded into memory while the busy
// indicator turns.
#pragma once

#include "processing_state.h"

namespace vantrel {

// Entered with the mail file at the first body line. The body is every line up to the
// part's delimiter line (or a message separator, or the end of the mail file), whatever
// their lengths. Sets MailSizeKB, FileSizeKB, BodyStart and BodyEnd, decodes the body into
// DecodedData (or sets DetachUnavailable when it does not fit in memory, after telling the
// user), and leaves the mail file at BodyEnd, the start of the line after the body.
void ExtractBase64Body(ProcessingState& state);

}  // namespace vantrel
