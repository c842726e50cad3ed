// What a part's header block says about the part: its file name and extension, its
// encoding, whether it is a forwarded mail; and what the window shows at an attachment.
#pragma once

#include <cstddef>
#include <string_view>

#include "processing_state.h"

namespace vantrel {

// Resets the part's findings and the window before its first header line is read.
void BeginPart(ProcessingState& state);
// Acts on the header line in LineBuffer (already appended to PartHeaderBuffer). May read
// continuation lines, which it appends too; a line read ahead is put back.
void ReadPartHeaderLine(ProcessingState& state);
// Takes the parameter value that follows the keyword found at `keywordAt` in `line` into
// AttachmentName and AttachmentExtension and shows the name.
void ExtractQuotedName(ProcessingState& state, std::string_view line, std::size_t keywordAt,
                       std::size_t keywordLength);
// Sizes a body that is not base64 and moves back to its first line.
void MeasureTextBody(ProcessingState& state);
// Shows both sizes of a base64 attachment and its preview.
void ShowBase64Attachment(ProcessingState& state);
// The decision controls at a stop: all three choices, or Keep and Delete only.
void OfferDecision(ProcessingState& state);

}  // namespace vantrel
