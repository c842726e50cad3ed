#include "base64_body.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

#include "base64_body_decoder.h"
#include "body_lines.h"
#include "busy_indicator.h"
#include "window_ops.h"

namespace vantrel {

namespace {

bool ObtainWorkingArea(ProcessingState& state, std::int64_t bytes) {
  if (bytes > state.MaxDecodedBytes) return false;
  try {
    state.DecodedData.reserve(static_cast<std::size_t>(bytes));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

void TellTooLarge(ProcessingState& state, std::int64_t bytes) {
  MessageRequest request;
  request.caption = "Attachment too large";
  request.text = "The attachment \"" + state.AttachmentName + "\" needs about " +
                 std::to_string(bytes) +
                 " bytes of memory once decoded, more than can be had.\n\n"
                 "It can be kept in the mail or deleted, but not detached.";
  request.icon = MessageIcon::Warning;
  request.kind = MessageKind::AttachmentTooLarge;
  state.Window.ShowMessage(request);
}

// Decodes the `lines` lines from the read position into DecodedData, whose capacity
// already holds them: appending never allocates.
// Decodes the `lines` lines from the read position into DecodedData, whose capacity
// already holds them (the measuring counted padding as data): it never grows.
void DecodeLines(ProcessingState& state, std::int64_t lines) {
  Base64BodyDecoder decoder;
  std::vector<std::uint8_t>& out = state.DecodedData;
  out.resize(out.capacity());
  std::size_t stored = 0;
  // Where the area's rest is smaller than a line could give, the line goes through here.
  std::uint8_t spare[Base64BodyDecoder::MaxDecodedSize(LineStream::kLineBufferSize)];
  auto keep = [&](const std::uint8_t* bytes, std::size_t count) {
    count = std::min(count, out.size() - stored);
    std::copy(bytes, bytes + count, out.data() + stored);
    stored += count;
  };
  for (std::int64_t i = 0; i < lines; ++i) {
    if (i % kBusyStepLines == 0) StepBusyIndicator(state);
    const std::string_view line = state.Stream.ReadLineInPlace();
    if (line.empty()) break;
    if (out.size() - stored >= Base64BodyDecoder::MaxDecodedSize(line.size())) {
      stored += decoder.DecodeLine(line.data(), line.size(), out.data() + stored);
    } else {
      keep(spare, decoder.DecodeLine(line.data(), line.size(), spare));
    }
  }
  keep(spare, decoder.Finish(spare));
  out.resize(stored);
}

}  // namespace

void ExtractBase64Body(ProcessingState& state) {
  WindowPort& window = state.Window;
  ShowDecisionControls(window, false);
  window.SetVisible(Control::label_NoImage, false);

  LineStream& stream = state.Stream;
  state.BodyStart = stream.MailFilePosition();
  stream.KeepForReadingAgain(state.BodyStart);
  const BodySize measure = MeasureBodyLines(state);
  state.BodyEnd = stream.MailFilePosition();
  state.BodyLines = measure.lines;
  state.MailSizeKB = measure.shownBytes / 1000 + 1;
  // Padding counts as data here, so the estimate is never below the decoded size.
  const std::int64_t estimate = measure.characters * 3 / 4;
  state.FileSizeKB = estimate / 1000 + 1;

  state.DecodedData.clear();
  state.BodyDecoded = false;
  if (!ObtainWorkingArea(state, estimate)) {
    state.DetachUnavailable = true;
    TellTooLarge(state, estimate);
  }
  window.SetVisible(Control::label_NoImage, true);
  ShowDecisionControls(window, true);
}

void DecodeBase64Body(ProcessingState& state) {
  if (state.BodyDecoded || state.DetachUnavailable) return;
  WindowPort& window = state.Window;
  ShowDecisionControls(window, false);
  window.SetVisible(Control::label_NoImage, false);
  ShowBusyIndicator(state);
  LineStream& stream = state.Stream;
  stream.MoveMailFilePosition(state.BodyStart - stream.MailFilePosition());
  DecodeLines(state, state.BodyLines);
  // Back where the measuring left the mail file, whatever the decode met.
  stream.MoveMailFilePosition(state.BodyEnd - stream.MailFilePosition());
  state.BodyDecoded = true;
  HideBusyIndicator(state);
  window.SetVisible(Control::label_NoImage, true);
  ShowDecisionControls(window, true);
}

}  // namespace vantrel
