#include "structure_attachments.h"

#include "attachment_part.h"
#include "part_role.h"
#include "tnef_part.h"
#include "untitled_part.h"

namespace vantrel::imap {

namespace {

// The part's findings as the engine reads them from the part's header block, or from the
// server's parse of it where the block was not fetched.
PartInfo PartInfoOf(const MimeNode& node) {
  if (!node.header.empty()) return ReadPartInfo(node.header);
  const std::string type = node.type.empty() ? std::string() : node.type + "/" + node.subtype;
  return PartInfoOfFields({type, node.typeParameters},
                          {node.disposition, node.dispositionParameters}, node.encoding);
}

// The walk's decisions (part_role.h) over the tree, in the walk's order.
class Finder {
 public:
  StructureFindings findings;

  // `number`: the part number its untitled body is shown under ("Part 1").
  void Message(const MimeNode& node, int depth, bool sealed, const std::string& number) {
    const PartInfo info = PartInfoOf(node);
    Follow(DecideMessageBody(info, sealed), node, info, {number, {}, 0}, depth, sealed, depth == 0);
  }

 private:
  // Goes on as the walk does after its decision on the body of `node`, which lies at
  // `position`; `whole`: the body is the whole message's.
  void Follow(const BodyDecision& decision, const MimeNode& node, const PartInfo& info,
              const PartPosition& position, int depth, bool sealed, bool whole) {
    if (decision.sealedNamedPart) findings.sealedNamedParts = true;
    const std::string number = PartNumber(position);
    switch (decision.role) {
      case BodyRole::Multipart:
        return Multipart(node, info, depth, sealed, number);
      case BodyRole::ForwardedMail:
        if (!node.children.empty()) Message(node.children.front(), depth + 1, sealed, number);
        return;
      case BodyRole::Attachment:
      case BodyRole::Untitled:
        Offer(node, info, decision.role, position, depth, whole);
        // Kept, a forwarded mail offered as a file is walked into: its own attachments follow.
        if (info.IsMessage() && !info.IsEncoded() && !node.children.empty())
          Message(node.children.front(), depth + 1, sealed, number);
        return;
      case BodyRole::PassedThrough:
        return;
    }
  }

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
      PartInfo partInfo = PartInfoOf(part);
      const BodyDecision decision =
          DecidePart(partInfo, position, inside, info.Type == "multipart/digest");
      Follow(decision, part, partInfo, position, depth, inside, false);
    }
    boundaries_.pop_back();
  }

  std::vector<std::string> boundaries_;  // of the multiparts open around the part

  void Offer(const MimeNode& node, const PartInfo& info, BodyRole role,
             const PartPosition& position, int depth, bool whole) {
    StructureAttachment a;
    if (role == BodyRole::Untitled) {
      UntitledPartName untitled = NameOfUntitledPart(position, info.Type);
      a.name = std::move(untitled.name);
      a.saveName = std::move(untitled.saveName);
    } else {
      a.name = *info.Name;
      a.saveName = a.name;
    }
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
