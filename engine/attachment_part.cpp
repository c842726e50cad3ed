#include "attachment_part.h"

#include <string>

#include "base64_body.h"
#include "body_lines.h"
#include "encoded_word.h"
#include "header_kind.h"
#include "window_ops.h"

namespace vantrel {

namespace {

bool IsBlankOrTab(char c) {
  return c == ' ' || c == '\t';
}

std::string_view WithoutLineEnd(std::string_view text) {
  const std::size_t end = text.find_first_of("\r\n");
  return end == std::string_view::npos ? text : text.substr(0, end);
}

// The value of the parameter whose keyword ends at `at`. A quoted value runs to its
// closing mark (or, without one, to the line end); an unquoted one to the first ";",
// blank or line end. A keyword without "=" after it takes the first quoted text after it.
std::string_view ParameterValue(std::string_view line, std::size_t at) {
  std::size_t p = at;
  bool hasEquals = p > 0 && line[p - 1] == '=';
  while (p < line.size() && IsBlankOrTab(line[p])) ++p;
  if (!hasEquals && p < line.size() && line[p] == '=') {
    hasEquals = true;
    ++p;
    while (p < line.size() && IsBlankOrTab(line[p])) ++p;
  }
  if (!hasEquals || (p < line.size() && line[p] == '"')) {
    const std::size_t open = line.find('"', at);
    if (open == std::string_view::npos) return {};
    const std::string_view rest = line.substr(open + 1);
    const std::size_t close = rest.find('"');
    return close == std::string_view::npos ? WithoutLineEnd(rest) : rest.substr(0, close);
  }
  const std::size_t end = line.find_first_of("; \t\r\n", p);
  return line.substr(p, end == std::string_view::npos ? std::string_view::npos : end - p);
}

// A header's continuation line that holds a parameter keyword.
struct FoundParameter {
  std::string line;
  std::size_t at = std::string::npos;
};

// Continuation lines of the header just read: reads them (appending each to
// PartHeaderBuffer) until one holds `keyword`. A line that is no continuation, or a
// header block's end, is put back for the header loop.
FoundParameter SearchContinuationLines(ProcessingState& state, std::string_view keyword) {
  LineStream& stream = state.Stream;
  if (ReadWalkLine(state) == 0) return {};
  while (IsBlankOrTab(stream.LineBuffer()[0])) {
    const std::string_view line = stream.Line();
    state.PartHeaderBuffer.append(line);
    const std::size_t at = FindIgnoringCase(line, keyword);
    if (at != std::string_view::npos) return {std::string(line), at};
    if (ReadWalkLine(state) <= 1) break;
  }
  stream.UnreadMailLine();
  return {};
}

void TakeContentType(ProcessingState& state, std::string_view line) {
  if (ContainsIgnoringCase(line, "message/rfc822")) {
    state.IsForwardedPart = true;
    return;
  }
  if (!state.AttachmentName.empty()) return;
  constexpr std::string_view kKeyword = "name";
  const std::size_t at = FindIgnoringCase(line, kKeyword);
  if (at != std::string_view::npos) {
    ExtractQuotedName(state, line, at, kKeyword.size());
    return;
  }
  constexpr std::string_view kContinued = "name=";
  const FoundParameter found = SearchContinuationLines(state, kContinued);
  if (found.at != std::string::npos)
    ExtractQuotedName(state, found.line, found.at, kContinued.size());
}

// A "filename=" replaces a name taken from the Content-Type line.
void TakeContentDisposition(ProcessingState& state, std::string_view line) {
  constexpr std::string_view kKeyword = "filename=";
  FoundParameter found{std::string(), FindIgnoringCase(line, kKeyword)};
  if (found.at != std::string::npos) {
    found.line = line;
  } else {
    found = SearchContinuationLines(state, kKeyword);
    if (found.at == std::string::npos) return;
  }
  state.AttachmentName.clear();
  state.AttachmentExtension.clear();
  ExtractQuotedName(state, found.line, found.at, kKeyword.size());
}

}  // namespace

void BeginPart(ProcessingState& state) {
  WindowPort& window = state.Window;
  window.SetVisible(Control::pictb_1, false);
  ShowResizeControls(window, false);
  window.SetVisible(Control::label_Included, state.NestingDepth > 0);
  state.AttachmentName.clear();
  state.AttachmentExtension.clear();
  state.IsBase64 = false;
  state.IsForwardedPart = false;
  state.DetachUnavailable = false;
  // The previous attachment's bytes are no longer on display: give their memory back.
  std::vector<std::uint8_t>().swap(state.DecodedData);
  window.SetChecked(Control::optb_Retain, true);
  state.Choice = DecisionChoice::Keep;
  window.SetVisible(Control::groupb_ToDoChoice, true);
  window.SetVisible(Control::cb_DoIt, true);
}

void ReadPartHeaderLine(ProcessingState& state) {
  // A copy: reading continuation lines replaces LineBuffer.
  const std::string line(state.Stream.Line());
  switch (ClassifyHeaderLine(line)) {
    case HeaderKind::ContentType:
      TakeContentType(state, line);
      break;
    case HeaderKind::ContentDisposition:
      TakeContentDisposition(state, line);
      break;
    case HeaderKind::ContentTransferEncoding:
      state.IsBase64 = ContainsIgnoringCase(line, "base64");
      break;
    default:
      break;
  }
}

void ExtractQuotedName(ProcessingState& state, std::string_view line, std::size_t keywordAt,
                       std::size_t keywordLength) {
  const std::string name = DecodeEncodedWords(ParameterValue(line, keywordAt + keywordLength));
  bool dotSeen = false;
  for (char c : name) {
    state.AttachmentName.push_back(c);
    if (dotSeen) state.AttachmentExtension.push_back(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    if (c == '.') dotSeen = true;
  }
  state.Window.SetText(Control::TextbFile, state.AttachmentName);
  state.Window.RepaintNow();
}

void MeasureTextBody(ProcessingState& state) {
  LineStream& stream = state.Stream;
  const std::int64_t start = stream.MailFilePosition();
  std::int64_t bytes = 0;
  while (ReadBodyLineAgainLater(state)) bytes += stream.LineLength();
  const std::int64_t end = stream.MailFilePosition();
  state.MailSizeKB = bytes / 1000 + 1;
  const std::string shown = std::to_string(state.MailSizeKB);
  state.Window.SetText(Control::TextbMailSize, shown);
  state.Window.SetText(Control::TextbFileSize, shown);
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
