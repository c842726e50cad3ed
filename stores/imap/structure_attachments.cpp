#include "structure_attachments.h"

#include "attachment_part.h"
#include "mime_parameters.h"

namespace vantrel::imap {

namespace {

// The part's findings as the engine reads them from the part's header block.
PartInfo PartInfoOf(const MimeNode& node) {
  PartInfo info;
  if (!node.type.empty()) info.Type = node.type + "/" + node.subtype;
  const MimeField type{info.Type, node.typeParameters};
  info.Boundary = ParameterValue(type, "boundary").value_or("");
  std::optional<std::string> name;
  if (!node.disposition.empty())
    name = FileNameParameter({node.disposition, node.dispositionParameters}, "filename");
  if (!name && !info.IsMessage()) name = FileNameParameter(type, "name");
  info.Name = name;
  info.IsBase64 = node.encoding.find("base64") != std::string::npos;
  info.IsQuotedPrintable = node.encoding == "quoted-printable";
  return info;
}

class Finder {
 public:
  StructureFindings findings;

  void Message(const MimeNode& node, int depth, bool sealed) {
    const PartInfo info = PartInfoOf(node);
    const bool named =
        info.Name && !info.IsMultipart() && !info.IsMessage() && !info.IsEarlierListing();
    if (named) {
      if (sealed) {
        findings.sealedNamedParts = true;
      } else {
        Offer(node, info, depth, depth == 0);
      }
      return;
    }
    if (info.IsMultipart()) return Multipart(node, info, depth, sealed);
    if (info.IsMessage() && !node.children.empty())
      Message(node.children.front(), depth + 1, sealed);
  }

 private:
  void Multipart(const MimeNode& node, const PartInfo& info, int depth, bool sealed) {
    const bool inside = sealed || info.IsSealed();
    for (const MimeNode& part : node.children) Part(part, depth, inside);
  }

  void Part(const MimeNode& node, int depth, bool sealed) {
    const PartInfo info = PartInfoOf(node);
    if (info.IsMultipart()) return Multipart(node, info, depth, sealed);
    if (info.IsMessage() && !info.IsBase64) {
      if (!node.children.empty()) Message(node.children.front(), depth + 1, sealed);
      return;
    }
    if (!info.Name || info.IsEarlierListing()) return;
    if (sealed) {
      findings.sealedNamedParts = true;
      return;
    }
    Offer(node, info, depth, false);
  }

  void Offer(const MimeNode& node, const PartInfo& info, int depth, bool whole) {
    StructureAttachment a;
    a.name = *info.Name;
    a.section = node.section;
    a.octets = node.octets;
    a.lines = node.lines;
    a.isBase64 = info.IsBase64;
    a.isQuotedPrintable = info.IsQuotedPrintable && !info.IsBase64;
    a.forwarded = depth > 0;
    a.wholeMessage = whole;
    findings.attachments.push_back(std::move(a));
  }
};

}  // namespace

StructureFindings FindAttachments(const MimeNode& message) {
  Finder finder;
  finder.Message(message, 0, false);
  return finder.findings;
}

}  // namespace vantrel::imap
