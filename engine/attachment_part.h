// What a part's header block says about the part: its type, boundary, file name and
// encoding; and the attachment offered for a decision.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "body_lines.h"
#include "mime_parameters.h"
#include "processing_state.h"

namespace vantrel {

// A header block (of a part, or of a message) read as MIME: the first Content-Type field
// gives the type and the boundary, the name comes from the filename of Content-Disposition,
// else from the name of Content-Type, the last Content-Transfer-Encoding field gives the
// encoding.
struct PartInfo {
  std::string Type;      // lower case, "" when the block has no Content-Type
  std::string Boundary;  // the boundary parameter exactly as written, "" when none
  std::optional<std::string> Name;
  std::string Disposition;  // lower case, "" when the block has no Content-Disposition
  bool IsBase64 = false;
  bool IsQuotedPrintable = false;
  // A mark that Thunderbird left on the part it wrote in place of an attachment it (or a run
  // with its placeholders) detached or deleted: "X-Mozilla-Altered: AttachmentDetached" or
  // "AttachmentDeleted", or an X-Mozilla-External-Attachment-URL naming the saved file.
  bool HasThunderbirdMark = false;

  bool IsMultipart() const { return Type.rfind("multipart/", 0) == 0 && !Boundary.empty(); }
  // multipart/signed and multipart/encrypted: a removal would break the signature.
  bool IsSealed() const { return Type == "multipart/signed" || Type == "multipart/encrypted"; }
  // S/MIME's enveloped, signed or compressed data: the whole content is one sealed block,
  // whatever name it carries ("smime.p7m"), and removing it would lose the mail.
  bool IsSealedBlock() const {
    return Type == "application/pkcs7-mime" || Type == "application/x-pkcs7-mime";
  }
  bool IsMessage() const { return Type == "message/rfc822"; }
  // Base64 or quoted-printable: the body's lines are not the content's own.
  bool IsEncoded() const { return IsBase64 || IsQuotedPrintable; }
  // A message in base64 or quoted-printable cannot be walked: it is one file, named or not.
  bool IsEncodedMessage() const { return IsMessage() && IsEncoded(); }
  bool HasName() const { return Name && !Name->empty(); }
  // A removed-attachments part of an earlier run: the record of what was removed, not a
  // file to offer again.
  bool IsEarlierListing() const {
    return Type == "text/plain" && Name && *Name == "RemovedAttachments.txt";
  }
  // Thunderbird's part for a detached or deleted attachment, which it shows as such and
  // never removes again.
  bool IsThunderbirdPlaceholder() const {
    return HasThunderbirdMark || Type == "text/x-moz-deleted";
  }
  // What stands in the place of an attachment removed before, the listing or Thunderbird's
  // part: no attachment any more, so a run over its own output leaves it as it stands.
  bool IsPlaceholder() const { return IsEarlierListing() || IsThunderbirdPlaceholder(); }
};
PartInfo ReadPartInfo(std::string_view headerBlock);
// The same findings from fields parsed elsewhere (a server's description of a part): its
// Content-Type, its Content-Disposition (Value "" when it has none) and the token of its
// Content-Transfer-Encoding, lower case.
PartInfo PartInfoOfFields(const MimeField& type, const MimeField& disposition,
                          std::string_view encoding);

// Resets the part's findings before its first header line is read.
void BeginPart(ProcessingState& state);
// The part's header block is read: a name is taken as the attachment's name, extension and
// the name its file is saved under.
void TakePartName(ProcessingState& state, const std::optional<std::string>& name);
// Names an untitled part that mail readers list as an attachment by its position ("Part
// 1.2") and gives its file the extension of its type.
void NameUntitledPart(ProcessingState& state, const PartInfo& info);
// Sizes a body that is not base64 (and its decoded size, when it is quoted-printable), sets
// BodyStart and BodyEnd, and moves back to its first line.
void MeasureTextBody(ProcessingState& state);
// Every body on display was measured, so its lines are not looked at again: Keep copies
// them in one piece, and Delete and Detach go past them to the line that ended the body.
// Both return what ended the body.
BodyLine CopyAttachmentBody(ProcessingState& state);
BodyLine PassAttachmentBody(ProcessingState& state);
// Offers the measured attachment for a decision, with the picture of a previewed image.
void OfferDecision(ProcessingState& state);

}  // namespace vantrel
