// The body of a base64 attachment: measured, then decoded into memory while the busy
// indicator turns.
#pragma once

#include <cstdio>

#include "processing_state.h"

namespace vantrel {

// The decode reports a busy step once per this many lines of the body.
inline constexpr int kBusyStepLines = 400;

// Entered with the mail file at the first body line. The body is every line up to the
// part's delimiter line (or a message separator, or the end of the mail file), whatever
// their lengths. Measures it: sets MailSizeKB, FileSizeKB, BodyStart, BodyEnd and
// BodyLines, and obtains the working area for the decoded bytes (or, when they do not fit
// in memory, tells the user and sets DetachUnavailable). Leaves the mail file at BodyEnd,
// the start of the line after the body.
void ExtractBase64Body(ProcessingState& state);

// Decodes the measured body into DecodedData while the busy indicator turns, once per
// attachment, and leaves the mail file at BodyEnd again. The decode waits until the bytes
// are needed (a preview), so that keeping or deleting an attachment costs no decoding.
void DecodeBase64Body(ProcessingState& state);

// Writes the decoded body to `file`: from DecodedData when a preview decoded it, otherwise
// decoded straight into the file while the busy indicator turns, as DecodeBase64Body does,
// without holding the whole file in memory. False, with `error` set to the errno, when a
// write failed. Leaves the mail file at BodyEnd.
bool WriteBase64Body(ProcessingState& state, std::FILE* file, int& error);

}  // namespace vantrel
