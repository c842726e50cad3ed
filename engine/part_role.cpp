/*
 * Sorts the bodies of a message into roles, using what was read from their headers and where they
 * lie. DecideMessageBody judges the body of a whole message and DecidePart one part of a
 * multipart; in both, the order of the tests settles cases that fit several roles.
 */
#include "part_role.h"

#include "untitled_part.h"

namespace vantrel {

BodyDecision DecideMessageBody(const PartInfo& info, bool sealed) {
  const bool named = info.HasName() && !info.IsMultipart() && !info.IsPlaceholder();
  // The whole body is one file.
  if ((named || info.IsEncodedMessage()) && !sealed && !info.IsSealedBlock())
    return {named ? BodyRole::Attachment : BodyRole::Untitled, false};
  BodyDecision decision{BodyRole::PassedThrough, named || info.IsSealedBlock()};
  if (info.IsMultipart()) {
    decision.role = BodyRole::Multipart;
  } else if (info.IsMessage() && !info.IsEncoded()) {
    decision.role = BodyRole::ForwardedMail;
  }
  return decision;
}

BodyDecision DecidePart(PartInfo& info, const PartPosition& position, bool sealed, bool inDigest) {
  if (info.IsMultipart()) return {BodyRole::Multipart, false};
  // Set before the tests below, as IsUntitledAttachment is given the type; the caller sees the
  // change too.
  if (info.Type.empty() && inDigest) info.Type = "message/rfc822";
  // A forwarded mail with a name is a file like any other; one without is walked, unless it
  // is encoded, which makes it a file too.
  if (info.IsMessage() && !info.IsEncoded() && (!info.HasName() || sealed))
    return {BodyRole::ForwardedMail, false};
  if (info.IsSealedBlock()) return {BodyRole::PassedThrough, true};
  const bool untitled =
      !info.HasName() &&
      (info.IsEncodedMessage() || IsUntitledAttachment(info.Type, info.Disposition, position));
  if ((!info.HasName() && !untitled) || info.IsPlaceholder())
    return {BodyRole::PassedThrough, false};
  // Only parts that would otherwise be offered as files get here, so plain text under a signature
  // is not counted as a sealed named part.
  if (sealed) return {BodyRole::PassedThrough, true};
  return {untitled ? BodyRole::Untitled : BodyRole::Attachment, false};
}

UntitledPartName NameOfUntitledPart(const PartPosition& position, std::string_view type) {
  UntitledPartName untitled;
  untitled.name = "Part " + PartNumber(position);
  untitled.extension = ExtensionForType(type);
  // The extension is added only when there is one, so no name ends in a bare dot.
  untitled.saveName = untitled.name;
  if (!untitled.extension.empty()) untitled.saveName += "." + untitled.extension;
  return untitled;
}

}  // namespace vantrel
