// Parts that mail readers list as attachments though they carry no file name, and the names
// they show for them.
#pragma once

#include <string>
#include <string_view>

#include "processing_state.h"

namespace vantrel {

// The number of the part just opened in the multipart being walked ("1.2"); the multipart's
// own number before its first part.
std::string PartNumber(const PartPosition& position);

// The extension a saved file of this type is given ("pdf" for application/pdf); "" for a
// type without a common one.
std::string ExtensionForType(std::string_view type);

// An untitled leaf that mail readers list as an attachment: one whose Content-Disposition is
// "attachment", or one that is neither text, multipart nor message, directly in a
// multipart/mixed. The parts of multipart/alternative and multipart/related are the
// message's own text and pictures, whatever their header says.
bool IsUntitledAttachment(std::string_view type, std::string_view disposition,
                          const PartPosition& position);

}  // namespace vantrel
