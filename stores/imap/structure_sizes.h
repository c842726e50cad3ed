// The sizes the window shows for an attachment (in the mail, on disk) worked out from the
// server's description of the part and, for base64, the first bytes of its body: the
// engine counts each line with its LF alone, the server counts CR LF and leaves out the
// line end before the delimiter.
#pragma once

#include <cstdint>
#include <string_view>

#include "structure_attachments.h"

namespace vantrel::imap {

struct ShownSizes {
  std::int64_t mailKB = 0;
  std::int64_t fileKB = 0;
};

// How many bytes of a base64 body SizesOf needs to see its line length.
inline constexpr std::uint32_t kBodyStartNeeded = 1024;

// `body`: the first kBodyStartNeeded bytes of a base64 body, or the whole body of a
// quoted-printable part or of one the server counts no lines of (attachment.lines == 0;
// ignored otherwise).
ShownSizes SizesOf(const StructureAttachment& attachment, std::string_view body);

// The size of a quoted-printable body once decoded, as the engine counts it: each line's
// bytes, and the line end of each line that does not end in a soft break.
std::int64_t DecodedQuotedPrintableSize(std::string_view body);

}  // namespace vantrel::imap
