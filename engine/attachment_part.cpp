/*
 * Reads a part's header block into a PartInfo, and carries an attachment from its name to the
 * decision about it. The parsing functions work on their arguments alone; the others share the
 * ProcessingState and rely on an order. BeginPart clears the attachment, a name is taken, the body
 * is measured, OfferDecision reports the result to the listener, and CopyAttachmentBody or
 * PassAttachmentBody then moves by the measured BodyStart and BodyEnd.
 */
#include "attachment_part.h"

#include <string>

#include "ascii_text.h"
#include "base64_body.h"
#include "body_lines.h"
#include "decision.h"
#include "header_fields.h"
#include "header_kind.h"
#include "mime_parameters.h"
#include "part_role.h"
#include "quoted_printable.h"

namespace vantrel {

namespace {

// Blanks and line ends are dropped wherever they stand, so a folded field reads like an unfolded
// one; a parameter or comment ends the token. " Base64 (text)" gives "base64".
std::string EncodingOf(std::string_view field) {
  std::string token;
  for (char c : FieldBody(field)) {
    if (c == ';' || c == '(') break;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    token.push_back(AsciiLower(c));
  }
  return token;
}

// Whether the field's name, letter case and blanks before the colon aside, is `name`.
bool FieldNamed(std::string_view field, std::string_view name) {
  const std::size_t colon = field.find(':');
  return colon != std::string_view::npos &&
         EqualsIgnoringAsciiCase(TrimmedBlanks(field.substr(0, colon)), name);
}

// The marks Thunderbird leaves on the part it writes in place of one it strips
// (mailnews/mime/src/mimemult.cpp), and by which it knows that part again.
bool IsThunderbirdMark(std::string_view field) {
  if (FieldNamed(field, "x-mozilla-altered")) {
    const std::string change = ParseMimeField(FieldBody(field)).Value;
    return change == "attachmentdetached" || change == "attachmentdeleted";
  }
  if (FieldNamed(field, "x-mozilla-external-attachment-url"))
    return FieldBody(field).find_first_not_of(" \t\r\n") != std::string_view::npos;
  return false;
}

void TakeContentType(PartInfo& info, const MimeField& type) {
  info.Type = type.Value;
  // Without a boundary parameter this is "", and PartInfo::IsMultipart then answers false even for
  // a multipart type.
  info.Boundary = ParameterValue(type, "boundary").value_or("");
  // Blanks cannot end a boundary; delimiter lines may carry them after it anyway.
  while (!info.Boundary.empty() && IsBlank(info.Boundary.back())) info.Boundary.pop_back();
}

void TakeEncoding(PartInfo& info, std::string_view encoding) {
  // Both flags are assigned on each call, so a later Content-Transfer-Encoding field replaces what
  // an earlier one set instead of adding to it.
  info.IsBase64 = encoding.find("base64") != std::string_view::npos;
  info.IsQuotedPrintable = encoding == "quoted-printable";
}

// The filename of Content-Disposition, else the name of Content-Type; an empty filename
// where there is no name at all.
std::optional<std::string> ChosenName(std::optional<std::string> fileName,
                                      std::optional<std::string> typeName) {
  // An empty filename gives way to the type's name, but is returned when there is none. Name then
  // holds "", for which HasName is false, though it still differs from no value.
  if (fileName && !fileName->empty()) return fileName;
  return typeName ? typeName : fileName;
}

}  // namespace

PartInfo ReadPartInfo(std::string_view headerBlock) {
  PartInfo info;
  bool typeSeen = false;
  std::optional<std::string> fileName;
  std::optional<std::string> typeName;
  ForEachHeaderField(headerBlock, [&](std::string_view field) {
    switch (ClassifyHeaderLine(field)) {
      case HeaderKind::ContentType: {
        // The first Content-Type counts even when it lacks a boundary or a name; a later one
        // cannot fill the gap.
        if (typeSeen) break;
        typeSeen = true;
        const MimeField parsed = ParseMimeField(FieldBody(field));
        TakeContentType(info, parsed);
        typeName = FileNameParameter(parsed, "name");
        break;
      }
      case HeaderKind::ContentDisposition:
        // The test is on the file name, not on the disposition: a second Content-Disposition may
        // still supply a missing filename, while the first disposition value that is not empty
        // stays.
        if (!fileName) {
          const MimeField parsed = ParseMimeField(FieldBody(field));
          if (info.Disposition.empty()) info.Disposition = parsed.Value;
          fileName = FileNameParameter(parsed, "filename");
        }
        break;
      case HeaderKind::ContentTransferEncoding:
        TakeEncoding(info, EncodingOf(field));
        break;
      default:
        if (IsThunderbirdMark(field)) info.HasThunderbirdMark = true;
        break;
    }
  });
  info.Name = ChosenName(std::move(fileName), std::move(typeName));
  return info;
}

// HasThunderbirdMark stays false here, as no X-Mozilla field is passed in; such a placeholder is
// known only by its type. The encoding must come in lower case, because TakeEncoding compares it
// as it stands.
PartInfo PartInfoOfFields(const MimeField& type, const MimeField& disposition,
                          std::string_view encoding) {
  PartInfo info;
  TakeContentType(info, type);
  info.Disposition = disposition.Value;
  std::optional<std::string> fileName;
  if (!disposition.Value.empty()) fileName = FileNameParameter(disposition, "filename");
  info.Name = ChosenName(std::move(fileName), FileNameParameter(type, "name"));
  TakeEncoding(info, encoding);
  return info;
}

void BeginPart(ProcessingState& state) {
  state.Listener.PartBegins(state.Frame.ForwardDepth > 0);
  state.Stream.StopKeeping();
  // The previous attachment is no longer on display: its decoded bytes' memory goes back too.
  state.Attachment = {};
}

void TakePartName(ProcessingState& state, const std::optional<std::string>& name) {
  state.Listener.PartHeaderRead(name);
  if (!name) return;
  state.Attachment.Name = *name;
  state.Attachment.SaveFileName = *name;
  state.Attachment.Extension.clear();
  // The first dot counts, so "a.tar.gz" gives "tar.gz", where the filter's LastExtension gives
  // "gz".
  const std::size_t dot = name->find('.');
  if (dot != std::string::npos) {
    for (char c : std::string_view(*name).substr(dot + 1))
      state.Attachment.Extension.push_back(AsciiLower(c));
  }
  state.Listener.Progress(state.Stream.MailFilePosition());
}

void NameUntitledPart(ProcessingState& state, const PartInfo& info) {
  const UntitledPartName untitled = NameOfUntitledPart(state.Frame.Position, info.Type);
  // This must come before the two assignments below: from a name like "Part 1.2" it derives the
  // extension "2" and a save name equal to the title, and both have to be overwritten.
  TakePartName(state, untitled.name);
  state.Attachment.Extension = untitled.extension;
  state.Attachment.SaveFileName = untitled.saveName;
}

void MeasureTextBody(ProcessingState& state) {
  LineStream& stream = state.Stream;
  const std::int64_t start = stream.MailFilePosition();
  // Asked for before the first line is read, because the function ends by moving back to this
  // position.
  stream.KeepForReadingAgain(start);
  std::int64_t bytes = 0;
  std::int64_t decoded = 0;
  std::int64_t lastLineEnd = 0;
  std::string scratch;
  state.Attachment.BodyLines = 0;
  if (!state.Attachment.IsQuotedPrintable) {
    const BodySize size = MeasureBodyLines(state);
    state.Attachment.BodyLines = size.lines;
    bytes = size.shownBytes;
  }
  // Quoted-printable is decoded line by line to learn its size on disk; a long line, which
  // comes in pieces, is decoded as the one line it is.
  QuotedPrintableLine encoded;
  while (state.Attachment.IsQuotedPrintable && ReadBodyLineAgainLater(state)) {
    ++state.Attachment.BodyLines;
    bytes += stream.LineShownSize();
    scratch.clear();
    encoded.Take(stream.LineText(), scratch);
    // Cleared for every piece, so after the loop it holds the line end of the last piece only. A
    // soft line break joins two lines and adds no line end to the decoded size.
    lastLineEnd = 0;
    if (stream.LineEndLength() > 0 && encoded.End(scratch)) lastLineEnd = stream.LineEndLength();
    decoded += static_cast<std::int64_t>(scratch.size()) + lastLineEnd;
  }
  scratch.clear();
  encoded.End(scratch);  // a last line without line end
  decoded += static_cast<std::int64_t>(scratch.size());
  // The line end before a delimiter belongs to the delimiter.
  if (state.Attachment.BodyEndsAtDelimiter) decoded -= lastLineEnd;
  const std::int64_t end = stream.MailFilePosition();
  state.Attachment.BodyStart = start;
  state.Attachment.BodyEnd = end;
  // Counts in units of 1000 bytes and never gives 0: 999 bytes make 1 KB, 1000 make 2, 2500 make
  // 3.
  state.Attachment.MailSizeKB = bytes / 1000 + 1;
  state.Attachment.FileSizeKB =
      state.Attachment.IsQuotedPrintable ? decoded / 1000 + 1 : state.Attachment.MailSizeKB;
  stream.MoveMailFilePosition(start - end);
}

BodyLine CopyAttachmentBody(ProcessingState& state) {
  LineStream& stream = state.Stream;
  // The move is relative, so the current position is subtracted: with BodyStart 5000 and the
  // stream at 5400 it moves by -400. CopyThrough then takes the body up to BodyEnd, which leaves
  // CopyBodyLines to find what ended it.
  stream.MoveMailFilePosition(state.Attachment.BodyStart - stream.MailFilePosition());
  stream.CopyThrough(state.Attachment.BodyEnd);
  return CopyBodyLines(state);
}

BodyLine PassAttachmentBody(ProcessingState& state) {
  LineStream& stream = state.Stream;
  // Jumps over the measured body without copying it; SkipBodyLines goes on from BodyEnd and
  // reports what ended the body.
  stream.MoveMailFilePosition(state.Attachment.BodyEnd - stream.MailFilePosition());
  return SkipBodyLines(state);
}

// Name, sizes and encoding must already be in state.Attachment, since they are only copied here.
// The listener gets the offer before any preview is decoded, so a slow picture does not hold it
// back.
void OfferDecision(ProcessingState& state) {
  AttachmentFound found;
  found.message = state.MailsProcessed;
  found.name = state.Attachment.Name;
  found.extension = state.Attachment.Extension;
  found.saveName = state.Attachment.SaveFileName;
  found.mailSizeKB = state.Attachment.MailSizeKB;
  found.fileSizeKB = state.Attachment.FileSizeKB;
  found.encoding = state.Attachment.IsBase64            ? BodyEncoding::Base64
                   : state.Attachment.IsQuotedPrintable ? BodyEncoding::QuotedPrintable
                                                        : BodyEncoding::AsItStands;
  found.canDetach = !state.Attachment.DetachUnavailable;
  found.inForwardedMail = state.Frame.ForwardDepth > 0;
  found.isForwardedMail = state.Attachment.IsForwardedMail;
  found.holdsFiles = state.Attachment.HoldsFiles;
  state.Listener.AttachmentOffered(found);
  if (!state.Attachment.IsBase64) return;
  // Measuring a base64 body takes a while; its preview takes longer.
  state.Listener.Progress(state.Stream.MailFilePosition());
  if (state.Options.ShowsPreviews) ShowPreview(state);
}

void ShowPreview(ProcessingState& state) {
  // In any other run state nothing is decoded and the listener gets no picture.
  if (state.State != RunState::Waiting && state.State != RunState::Walking) return;
  const AttachmentOnDisplay& attachment = state.Attachment;
  // Extensions are compared whole and in lower case: "photo.JPG" is previewed, "photo.jpeg" is
  // not.
  const bool bitmap = attachment.Extension == "bmp";
  if (!attachment.IsBase64 || attachment.DetachUnavailable ||
      (!bitmap && attachment.Extension != "jpg"))
    return;
  DecodeBase64Body(state);
  state.Listener.PictureDecoded(bitmap ? PictureKind::Bitmap : PictureKind::Jpeg,
                                state.Attachment.DecodedData);
}

}  // namespace vantrel
