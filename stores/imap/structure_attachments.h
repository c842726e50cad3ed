// What the engine's walk would stop at in a message, decided from the server's description
// of its structure by the engine's own rules (ReadPartInfo and its predicates), so that a
// message is downloaded only when it holds an attachment the filters select.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mime_node.h"

namespace vantrel::imap {

struct StructureAttachment {
  std::string name;      // UTF-8, as the engine shows it
  std::string saveName;  // what the filters see: an untitled part's name gains its extension
  std::string section;   // IMAP part number of its body
  std::uint32_t octets = 0;
  std::uint32_t lines = 0;  // 0 when the server does not count them (not text)
  bool isBase64 = false;
  bool isQuotedPrintable = false;
  bool forwarded = false;        // inside a forwarded mail
  bool wholeMessage = false;     // the message's whole body
  bool isForwardedMail = false;  // a message/rfc822 part: kept, it is walked into (not encoded)
  bool isTnef = false;           // a winmail.dat, which the scan may read (tnef_files.h)
  bool holdsFiles = false;       // a winmail.dat whose files follow it: kept, it is walked into
  // A file inside the winmail.dat before it: no section of its own, its sizes known.
  bool insideTnef = false;
  std::int64_t knownMailKB = 0;
  std::int64_t knownFileKB = 0;
};

struct StructureFindings {
  std::vector<StructureAttachment> attachments;  // in the walk's order
  bool sealedNamedParts = false;  // named parts inside multipart/signed or /encrypted
  // A header block names a multipart that the server did not take for one (a boundary
  // written in a way it does not read): only the engine's own walk can tell the parts.
  bool structureDisagrees = false;
};

StructureFindings FindAttachments(const MimeNode& message);

}  // namespace vantrel::imap
