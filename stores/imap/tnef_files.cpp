/*
 * Rebuilds the attachment list of one message's findings so that the files packed in a TNEF
 * attachment stand right after it as entries of their own. The new list grows beside the old one,
 * in the same order, and takes its place only once no fetch has failed.
 */
#include "tnef_files.h"

#include <vector>

#include "base64_body_decoder.h"
#include "tnef_part.h"

namespace vantrel::imap {

namespace {

std::string DecodedBase64(const std::string& body) {
  Base64BodyDecoder decoder;
  std::string bytes(Base64BodyDecoder::MaxDecodedSize(body.size()) + 2, '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
  std::size_t n = decoder.DecodeLine(body.data(), body.size(), out);
  n += decoder.Finish(out + n);
  bytes.resize(n);
  return bytes;
}

}  // namespace

bool ReadWinmailDats(ImapSession& session, std::uint32_t uid, const TnefReader& reader,
                     StructureFindings& findings, std::string& error) {
  std::vector<StructureAttachment> read;
  for (StructureAttachment& a : findings.attachments) {
    if (!a.isTnef) {
      read.push_back(std::move(a));
      continue;
    }
    std::string body;
    if (!session.FetchPartStart(uid, a.section, 0, body, error)) return false;
    const TnefReading reading = reader.Read(DecodedBase64(body));
    if (!reading.Contents) {
      read.push_back(std::move(a));
      continue;
    }
    // Not pushing the entry to `read` is what takes it out of the findings.
    if (!OffersFiles(*reading.Contents)) continue;
    a.holdsFiles = true;
    // Copied first, since `a` is moved from on the next line while the entries of its files still
    // need the value.
    const bool forwarded = a.forwarded;
    read.push_back(std::move(a));
    for (const TnefFile& file : reading.Contents->Files) {
      StructureAttachment inside;
      inside.name = TnefFileName(file);
      inside.saveName = inside.name;
      inside.isBase64 = true;
      inside.forwarded = forwarded;
      inside.insideTnef = true;
      inside.knownMailKB = TnefFileMailKB(file);
      inside.knownFileKB = TnefFileKB(file);
      read.push_back(std::move(inside));
    }
  }
  findings.attachments = std::move(read);
  return true;
}

}  // namespace vantrel::imap
