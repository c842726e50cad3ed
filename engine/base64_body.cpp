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

// Decodes the measured body, BodyStart to BodyEnd, into DecodedData, whose capacity already
// holds it (the measuring counted padding as data). The decoder takes the body as one stream
// and passes over line ends, so the body goes to it in the pieces the read buffer holds; the
// busy indicator still steps once per kBusyStepLines lines, at the same share of the bytes.
// Should the mail file have changed since the measuring, the area still never grows: what
// does not fit is dropped.
void DecodeBody(ProcessingState& state) {
  Base64BodyDecoder decoder;
  std::vector<std::uint8_t>& out = state.DecodedData;
  out.resize(out.capacity());
  std::size_t stored = 0;
  // Where the area's rest is smaller than a piece could give, the piece goes through here.
  constexpr std::size_t kSparePiece = LineStream::kLineBufferSize;
  std::uint8_t spare[Base64BodyDecoder::MaxDecodedSize(kSparePiece)];
  auto keep = [&](const std::uint8_t* bytes, std::size_t count) {
    count = std::min(count, out.size() - stored);
    std::copy(bytes, bytes + count, out.data() + stored);
    stored += count;
  };
  auto decode = [&](const char* text, std::size_t count) {
    while (count > 0) {
      // The longest piece whose bound MaxDecodedSize fits the rest of the area.
      const std::size_t room = (out.size() - stored) / 3;
      std::size_t piece = room == 0 ? 0 : std::min(count, (room - 1) * 4 + 3);
      if (piece > 0) {
        stored += decoder.DecodeLine(text, piece, out.data() + stored);
      } else {
        piece = std::min(count, kSparePiece);
        keep(spare, decoder.DecodeLine(text, piece, spare));
      }
      text += piece;
      count -= piece;
    }
  };
  const std::int64_t lines = state.BodyLines;
  const double bytesPerLine =
      lines > 0 ? static_cast<double>(state.BodyEnd - state.BodyStart) / static_cast<double>(lines)
                : 0;
  for (std::int64_t line = 0; line < lines; line += kBusyStepLines) {
    StepBusyIndicator(state);
    const std::int64_t nextStep = line + kBusyStepLines;
    const std::int64_t stepEnd =
        nextStep >= lines
            ? state.BodyEnd
            : state.BodyStart +
                  static_cast<std::int64_t>(bytesPerLine * static_cast<double>(nextStep));
    for (std::string_view run; !(run = state.Stream.ReadRunThrough(stepEnd)).empty();) {
      decode(run.data(), run.size());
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
  DecodeBody(state);
  // Back where the measuring left the mail file, whatever the decode met.
  stream.MoveMailFilePosition(state.BodyEnd - stream.MailFilePosition());
  state.BodyDecoded = true;
  HideBusyIndicator(state);
  window.SetVisible(Control::label_NoImage, true);
  ShowDecisionControls(window, true);
}

}  // namespace vantrel
