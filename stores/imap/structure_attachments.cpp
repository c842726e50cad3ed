#include "structure_attachments.h"

#include "attachment_part.h"
#include "mime_parameters.h"
#include "tnef_part.h"
#include "untitled_part.h"

namespace vantrel::imap {

namespace {

// The part's findings as the engine reads them from the part's header block.
PartInfo PartInfoOf(const MimeNode& node) {
  if (!node.header.empty()) return ReadPartInfo(node.header);
  PartInfo info;
  if (!node.type.empty()) info.Type = node.type + "/" + node.subtype;
  const MimeField type{info.Type, node.typeParameters};
  info.Boundary = ParameterValue(type, "boundary").value_or("");
  info.Disposition = node.disposition;
  std::optional<std::string> fileName;
  if (!node.disposition.empty())
    fileName = FileNameParameter({node.disposition, node.dispositionParameters}, "filename");
  const std::optional<std::string> typeName = FileNameParameter(type, "name");
  info.Name = fileName && !fileName->empty() ? fileName : typeName;
  if (!info.Name) info.Name = fileName;
  info.IsBase64 = node.encoding.find("base64") != std::string::npos;
  info.IsQuotedPrintable = node.encoding == "quoted-printable";
  return info;
}

// The walk's decisions (walker.cpp, WalkMessageHeader and WalkPartHeader) over the tree.
class Finder {
 public:
  StructureFindings findings;

  void Message(const MimeNode& node, int depth, bool sealed, const std::string& number) {
    const PartInfo info = PartInfoOf(node);
    const bool named = info.HasName() && !info.IsMultipart() && !info.IsPlaceholder();
    if ((named || info.IsEncodedMessage()) && !sealed && !info.IsSealedBlock()) {
      Offer(node, info, named ? *info.Name : "Part " + number, depth, depth == 0);
      if (!named) findings.attachments.back().saveName.append(".eml");
      if (info.IsMessage() && !info.IsEncoded() && !node.children.empty())
        Message(node.children.front(), depth + 1, sealed, number);
      return;
    }
    if (named || info.IsSealedBlock()) findings.sealedNamedParts = true;
    if (info.IsMultipart()) return Multipart(node, info, depth, sealed, number);
    if (info.IsMessage() && !info.IsEncoded() && !node.children.empty())
      Message(node.children.front(), depth + 1, sealed, number);
  }

 private:
  void Multipart(const MimeNode& node, const PartInfo& info, int depth, bool sealed,
                 const std::string& number) {
    if (node.type != "multipart") findings.structureDisagrees = true;
    // A boundary that begins another one open around it: a server that takes a line which
    // begins with a delimiter for one ends parts where the engine does not.
    for (const std::string& open : boundaries_) {
      if (open.starts_with(info.Boundary) || info.Boundary.starts_with(open))
        findings.structureDisagrees = true;
    }
    boundaries_.push_back(info.Boundary);
    const bool inside = sealed || info.IsSealed();
    PartPosition position{number, info.Type, 0};
    for (const MimeNode& part : node.children) {
      ++position.PartsOpened;
      Part(part, depth, inside, position, info.Type == "multipart/digest");
    }
    boundaries_.pop_back();
  }

  std::vector<std::string> boundaries_;  // of the multiparts open around the part

  void Part(const MimeNode& node, int depth, bool sealed, const PartPosition& position,
            bool inDigest) {
    PartInfo info = PartInfoOf(node);
    const std::string number = PartNumber(position);
    if (info.IsMultipart()) return Multipart(node, info, depth, sealed, number);
    if (info.Type.empty() && inDigest) info.Type = "message/rfc822";
    const bool walked = info.IsMessage() && !info.IsEncoded();
    if (walked && (!info.HasName() || sealed)) {
      if (!node.children.empty()) Message(node.children.front(), depth + 1, sealed, number);
      return;
    }
    if (info.IsSealedBlock()) {
      findings.sealedNamedParts = true;
      return;
    }
    const bool untitled =
        !info.HasName() &&
        (info.IsEncodedMessage() || IsUntitledAttachment(info.Type, info.Disposition, position));
    if ((!info.HasName() && !untitled) || info.IsPlaceholder()) return;
    if (sealed) {
      findings.sealedNamedParts = true;
      return;
    }
    Offer(node, info, untitled ? "Part " + number : *info.Name, depth, false);
    if (const std::string extension = ExtensionForType(info.Type); untitled && !extension.empty())
      findings.attachments.back().saveName.append(1, '.').append(extension);
    // Kept, a named forwarded mail is walked into: its own attachments follow.
    if (walked && !node.children.empty()) Message(node.children.front(), depth + 1, sealed, number);
  }

  void Offer(const MimeNode& node, const PartInfo& info, const std::string& name, int depth,
             bool whole) {
    StructureAttachment a;
    a.name = name;
    a.saveName = name;
    a.section = node.section;
    a.octets = node.octets;
    a.lines = node.lines;
    a.isBase64 = info.IsBase64;
    a.isQuotedPrintable = info.IsQuotedPrintable && !info.IsBase64;
    a.forwarded = depth > 0;
    a.wholeMessage = whole;
    a.isForwardedMail = info.IsMessage();
    a.isTnef = IsTnefPart(info);
    findings.attachments.push_back(std::move(a));
  }
};

}  // namespace

StructureFindings FindAttachments(const MimeNode& message) {
  Finder finder;
  finder.Message(message, 0, false, "1");
  return finder.findings;
}

}  // namespace vantrel::imap
