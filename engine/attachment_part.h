// What a part's header block says about the part: its type, boundary, file name and
// encoding; and what the window shows at an attachment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

  bool IsMultipart() const { return Type.rfind("multipart/", 0) == 0 && !Boundary.empty(); }
  // multipart/signed and multipart/encrypted: a removal would break the signature.
  bool IsSealed() const { return Type == "multipart/signed" || Type == "multipart/encrypted"; }
  // S/MIME's enveloped, signed or compressed data: the whole content is one sealed block,
  // whatever name it carries ("smime.p7m"), and removing it would lose the mail.
  bool IsSealedBlock() const {
    return Type == "application/pkcs7-mime" || Type == "application/x-pkcs7-mime";
  }
  bool IsMessage() const { return Type == "message/rfc822"; }
  bool HasName() const { return Name && !Name->empty(); }
  // A removed-attachments part of an earlier run: the record of what was removed, not a
  // file to offer again.
  bool IsEarlierListing() const {
    return Type == "text/plain" && Name && *Name == "RemovedAttachments.txt";
  }
};
PartInfo ReadPartInfo(std::string_view headerBlock);

// Resets the part's findings and the window before its first header line is read.
void BeginPart(ProcessingState& state);
// Takes `name` as AttachmentName, AttachmentExtension and SaveFileName and shows it.
void ShowAttachmentName(ProcessingState& state, const std::string& name);
// Names an untitled part that mail readers list as an attachment by its position ("Part
// 1.2") and gives its file the extension of its type.
void ShowUntitledAttachment(ProcessingState& state, const PartInfo& info);
// Sizes a body that is not base64 (and its decoded size, when it is quoted-printable), sets
// BodyStart and BodyEnd, and moves back to its first line.
void MeasureTextBody(ProcessingState& state);
// Shows both sizes of a base64 attachment and its preview.
void ShowBase64Attachment(ProcessingState& state);
// The decision controls at a stop: all three choices, or Keep and Delete only.
void OfferDecision(ProcessingState& state);

}  // namespace vantrel
