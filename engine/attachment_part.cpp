#include "attachment_part.h"

#include <string>

#include "base64_body.h"
#include "body_lines.h"
#include "header_fields.h"
#include "header_kind.h"
#include "mime_parameters.h"
#include "quoted_printable.h"
#include "untitled_part.h"
#include "window_ops.h"

namespace vantrel {

namespace {

std::string EncodingOf(std::string_view field) {
  std::string token;
  for (char c : FieldBody(field)) {
    if (c == ';' || c == '(') break;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    token.push_back(AsciiLower(c));
  }
  return token;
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
        if (typeSeen) break;
        typeSeen = true;
        const MimeField parsed = ParseMimeField(FieldBody(field));
        info.Type = parsed.Value;
        info.Boundary = ParameterValue(parsed, "boundary").value_or("");
        // Blanks cannot end a boundary; delimiter lines may carry them after it anyway.
        while (!info.Boundary.empty() && IsBlank(info.Boundary.back())) info.Boundary.pop_back();
        typeName = FileNameParameter(parsed, "name");
        break;
      }
      case HeaderKind::ContentDisposition:
        if (!fileName) {
          const MimeField parsed = ParseMimeField(FieldBody(field));
          if (info.Disposition.empty()) info.Disposition = parsed.Value;
          fileName = FileNameParameter(parsed, "filename");
        }
        break;
      case HeaderKind::ContentTransferEncoding: {
        const std::string encoding = EncodingOf(field);
        info.IsBase64 = encoding.find("base64") != std::string::npos;
        info.IsQuotedPrintable = encoding == "quoted-printable";
        break;
      }
      default:
        break;
    }
  });
  info.Name = fileName && !fileName->empty() ? fileName : typeName;
  if (!info.Name) info.Name = fileName;
  return info;
}

void BeginPart(ProcessingState& state) {
  WindowPort& window = state.Window;
  window.SetVisible(Control::pictb_1, false);
  ShowResizeControls(window, false);
  window.SetVisible(Control::label_Included, state.NestingDepth > 0);
  state.AttachmentName.clear();
  state.AttachmentExtension.clear();
  state.IsBase64 = false;
  state.IsQuotedPrintable = false;
  state.IsWholeMessage = false;
  state.IsForwardedMail = false;
  state.SaveFileName.clear();
  state.DetachUnavailable = false;
  state.Stream.StopKeeping();
  // The previous attachment's bytes are no longer on display: give their memory back.
  std::vector<std::uint8_t>().swap(state.DecodedData);
  window.SetChecked(Control::optb_Retain, true);
  state.Choice = DecisionChoice::Keep;
  window.SetVisible(Control::groupb_ToDoChoice, true);
  window.SetVisible(Control::cb_DoIt, true);
}

void ShowAttachmentName(ProcessingState& state, const std::string& name) {
  state.AttachmentName = name;
  state.SaveFileName = name;
  state.AttachmentExtension.clear();
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) {
    for (char c : std::string_view(name).substr(dot + 1))
      state.AttachmentExtension.push_back(AsciiLower(c));
  }
  state.Window.SetText(Control::TextbFile, state.AttachmentName);
  state.Window.RepaintNow();
}

void ShowUntitledAttachment(ProcessingState& state, const PartInfo& info) {
  ShowAttachmentName(state, "Part " + PartNumber(state.Position));
  state.AttachmentExtension = ExtensionForType(info.Type);
  if (!state.AttachmentExtension.empty())
    state.SaveFileName = state.AttachmentName + "." + state.AttachmentExtension;
}

void MeasureTextBody(ProcessingState& state) {
  LineStream& stream = state.Stream;
  const std::int64_t start = stream.MailFilePosition();
  stream.KeepForReadingAgain(start);
  std::int64_t bytes = 0;
  std::int64_t decoded = 0;
  std::int64_t lastLineEnd = 0;
  std::string scratch;
  state.BodyLines = 0;
  if (!state.IsQuotedPrintable) {
    const BodySize size = MeasureBodyLines(state);
    state.BodyLines = size.lines;
    bytes = size.shownBytes;
  }
  // Quoted-printable is decoded line by line to learn its size on disk.
  while (state.IsQuotedPrintable && ReadBodyLineAgainLater(state)) {
    ++state.BodyLines;
    bytes += stream.LineShownSize();
    scratch.clear();
    const bool hardBreak = DecodeQuotedPrintableLine(stream.LineText(), scratch);
    lastLineEnd = hardBreak ? stream.LineEndLength() : 0;
    decoded += static_cast<std::int64_t>(scratch.size()) + lastLineEnd;
  }
  // The line end before a delimiter belongs to the delimiter.
  if (state.BodyEndsAtDelimiter) decoded -= lastLineEnd;
  const std::int64_t end = stream.MailFilePosition();
  state.BodyStart = start;
  state.BodyEnd = end;
  state.MailSizeKB = bytes / 1000 + 1;
  state.FileSizeKB = state.IsQuotedPrintable ? decoded / 1000 + 1 : state.MailSizeKB;
  state.Window.SetText(Control::TextbMailSize, std::to_string(state.MailSizeKB));
  state.Window.SetText(Control::TextbFileSize, std::to_string(state.FileSizeKB));
  stream.MoveMailFilePosition(start - end);
}

void ShowBase64Attachment(ProcessingState& state) {
  WindowPort& window = state.Window;
  window.SetText(Control::TextbMailSize, std::to_string(state.MailSizeKB));
  window.SetText(Control::TextbFileSize, std::to_string(state.FileSizeKB));
  window.RepaintNow();
  const bool bitmap = state.AttachmentExtension == "bmp";
  if (state.DetachUnavailable || (!bitmap && state.AttachmentExtension != "jpg")) return;
  if (!state.ShowsPreviews) return;
  DecodeBase64Body(state);
  if (bitmap) {
    window.ShowBitmapPreview(state.DecodedData);
  } else {
    window.ShowJpegPreview(state.DecodedData);
  }
}

void OfferDecision(ProcessingState& state) {
  ShowDecisionControls(state.Window, true);
  if (state.DetachUnavailable) state.Window.SetEnabled(Control::optb_Detach, false);
}

}  // namespace vantrel
