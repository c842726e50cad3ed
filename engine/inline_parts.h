// Parts a mail reader shows inside the message rather than as attachments: the pictures of
// an HTML text (parts of a multipart/related that the HTML names by Content-ID, RFC 2392
// "cid:" addresses) and images whose Content-Disposition is inline.
#pragma once

#include <cstdint>
#include <string_view>

#include "attachment_part.h"
#include "processing_state.h"

namespace vantrel {

// Notes the "cid:" addresses of the HTML body that lies at [start, end) of the mail file,
// decoded first by its transfer encoding (`html`'s); the read position is left where it was.
void NoteContentIdsOfHtml(ProcessingState& state, std::int64_t start, std::int64_t end,
                          const PartInfo& html);

// Notes the "cid:" addresses of an HTML text at hand (a winmail.dat's).
void NoteContentIdsOfHtmlText(ProcessingState& state, std::string_view html);

// Whether the attachment on display is shown inside its message by a mail reader: an inline
// image, a picture of a multipart/related that its HTML names, or a file of a winmail.dat
// that the winmail.dat's HTML text names.
bool IsShownInsideMessage(const ProcessingState& state);

}  // namespace vantrel
