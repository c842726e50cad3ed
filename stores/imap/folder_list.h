// --list over IMAP: the folder opened read-only, the rows made from the structure and the
// header fields; no message is downloaded.
#pragma once

#include "imap_run.h"
#include "structure_attachments.h"

namespace vantrel::imap {

FolderResult ListFolder(ImapSession& session, const std::string& label, const std::string& folder,
                        const ImapRunOptions& options);

// The messages of the open folder in batches, each with what the walk would stop at.
struct ScannedMessage {
  MessageSummary summary;
  StructureFindings findings;
};
// With `tnefFiles`, each winmail.dat is read and the files it holds are among the findings.
bool ScanFolder(ImapSession& session, std::uint32_t exists, ProgressCounts* progress,
                const std::function<bool(ScannedMessage&)>& onMessage, std::string& error,
                const TnefReader* tnefFiles = nullptr);

// The sizes shown for an attachment; base64 needs the first bytes of its body.
bool ShownSizesOf(ImapSession& session, std::uint32_t uid, const StructureAttachment& attachment,
                  std::int64_t& mailKB, std::int64_t& fileKB, std::string& error);

}  // namespace vantrel::imap
