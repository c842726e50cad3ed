// The IMAP library's parsed BODYSTRUCTURE turned into a MimeNode tree.
#pragma once

#include "mime_node.h"

struct mailimap_body;

namespace vantrel::imap {

// Parts are numbered as IMAP numbers them: "1", "1.2"; the body of a single-part message
// is "1", and so is that of a single-part message inside message/rfc822 ("2.1").
MimeNode MimeNodeOf(const mailimap_body* body);

}  // namespace vantrel::imap
