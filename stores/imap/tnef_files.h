// The scan's view of a winmail.dat, as the engine's walk will take it: its body fetched
// alone and read, so that the filters see the files it holds without the message being
// downloaded.
#pragma once

#include <cstdint>
#include <string>

#include "imap_session.h"
#include "structure_attachments.h"
#include "tnef_reader.h"

namespace vantrel::imap {

// Each winmail.dat of `findings` is read: one that holds files is marked so and followed by
// them, one that the walk passes through untouched (a calendar item, one without a file)
// leaves the findings, and one that cannot be read stays one attachment. False only when
// the server failed to give a body, with `error`.
bool ReadWinmailDats(ImapSession& session, std::uint32_t uid, const TnefReader& reader,
                     StructureFindings& findings, std::string& error);

}  // namespace vantrel::imap
