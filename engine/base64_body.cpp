#include "base64_body.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "base64_body_decoder.h"
#include "body_lines.h"
#include "platform.h"

namespace vantrel {

namespace {

bool ObtainWorkingArea(ProcessingState& state, std::int64_t bytes) {
  if (bytes > state.Options.MaxDecodedBytes) return false;
  try {
    state.Attachment.DecodedData.reserve(static_cast<std::size_t>(bytes));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

void TellTooLarge(ProcessingState& state, std::int64_t bytes) {
  state.Listener.Noticed({NoticeKind::AttachmentTooLarge, "Attachment too large",
                          "The attachment \"" + state.Attachment.Name + "\" needs about " +
                              std::to_string(bytes) +
                              " bytes of memory once decoded, more than can be had.\n\n"
                              "It can be kept in the mail or deleted, but not detached.",
                          ""});
}

// Takes the decoded bytes in the order they come; false stops the decoding (a failed write).
using DecodedBytesSink = std::function<bool(const std::uint8_t* bytes, std::size_t count)>;

// Decodes the measured body, BodyStart to BodyEnd, into `sink`, a piece at a time, and
// returns whether the sink took every piece. The decoder takes the body as one stream and
// passes over line ends, so the body goes to it in the pieces the read buffer holds; the
// busy indicator steps once per kBusyStepLines lines, at the same share of the bytes, also
// after a sink has failed. At most `limit` bytes are given: should the mail file have changed
// since the measuring, what goes beyond the measured size is dropped.
bool DecodeBody(ProcessingState& state, std::size_t limit, const DecodedBytesSink& sink) {
  Base64BodyDecoder decoder;
  // The decoded bytes are gathered to a large piece before the sink takes them: a file is
  // then written in few large writes, whatever the size of the runs the read buffer holds.
  constexpr std::size_t kPieceCharacters = std::size_t{64} << 10;
  constexpr std::size_t kGivenPieceBytes = std::size_t{1} << 20;
  const auto piece = std::make_unique_for_overwrite<std::uint8_t[]>(
      kGivenPieceBytes + Base64BodyDecoder::MaxDecodedSize(kPieceCharacters));
  std::size_t filled = 0;
  std::size_t given = 0;
  bool taken = true;
  auto give = [&] {
    const std::size_t count = std::min(filled, limit - given);
    given += count;
    filled = 0;
    if (count > 0 && taken) taken = sink(piece.get(), count);
  };
  auto decode = [&](const char* text, std::size_t count) {
    while (count > 0 && taken) {
      const std::size_t characters = std::min(count, kPieceCharacters);
      filled += decoder.DecodeLine(text, characters, piece.get() + filled);
      if (filled >= kGivenPieceBytes) give();
      text += characters;
      count -= characters;
    }
  };
  const std::int64_t lines = state.Attachment.BodyLines;
  const double bytesPerLine =
      lines > 0 ? static_cast<double>(state.Attachment.BodyEnd - state.Attachment.BodyStart) /
                      static_cast<double>(lines)
                : 0;
  for (std::int64_t line = 0; line < lines; line += kBusyStepLines) {
    state.Listener.BusyStep(state.Stream.MailFilePosition());
    const std::int64_t nextStep = line + kBusyStepLines;
    const std::int64_t stepEnd =
        nextStep >= lines
            ? state.Attachment.BodyEnd
            : state.Attachment.BodyStart +
                  static_cast<std::int64_t>(bytesPerLine * static_cast<double>(nextStep));
    for (std::string_view run; !(run = state.Stream.ReadRunThrough(stepEnd)).empty();) {
      decode(run.data(), run.size());
    }
  }
  filled += decoder.Finish(piece.get() + filled);
  give();
  return taken;
}

// The decode as one piece of busy work; the mail file is left at BodyEnd again, whatever the
// decode met.
bool DecodeWhileBusy(ProcessingState& state, const DecodedBytesSink& sink) {
  state.Listener.BusyBegins(BusyWith::Decoding);
  LineStream& stream = state.Stream;
  stream.MoveMailFilePosition(state.Attachment.BodyStart - stream.MailFilePosition());
  // The working area was sized by the measuring; nothing beyond it is given.
  const bool taken = DecodeBody(state, state.Attachment.DecodedData.capacity(), sink);
  stream.MoveMailFilePosition(state.Attachment.BodyEnd - stream.MailFilePosition());
  state.Listener.BusyEnds();
  return taken;
}

}  // namespace

void ExtractBase64Body(ProcessingState& state) {
  state.Listener.BusyBegins(BusyWith::Measuring);

  LineStream& stream = state.Stream;
  state.Attachment.BodyStart = stream.MailFilePosition();
  stream.KeepForReadingAgain(state.Attachment.BodyStart);
  const BodySize measure = MeasureBodyLines(state);
  state.Attachment.BodyEnd = stream.MailFilePosition();
  state.Attachment.BodyLines = measure.lines;
  state.Attachment.MailSizeKB = measure.shownBytes / 1000 + 1;
  // Padding counts as data here, so the estimate is never below the decoded size.
  const std::int64_t estimate = measure.characters * 3 / 4;
  state.Attachment.FileSizeKB = estimate / 1000 + 1;

  state.Attachment.DecodedData.clear();
  state.Attachment.BodyDecoded = false;
  if (!ObtainWorkingArea(state, estimate)) {
    state.Attachment.DetachUnavailable = true;
    TellTooLarge(state, estimate);
  }
  state.Listener.BusyEnds();
}

void DecodeBase64Body(ProcessingState& state) {
  if (state.Attachment.BodyDecoded || state.Attachment.DetachUnavailable) return;
  std::vector<std::uint8_t>& area = state.Attachment.DecodedData;
  area.clear();
  // The area's capacity holds the whole body: appending never moves it.
  DecodeWhileBusy(state, [&area](const std::uint8_t* bytes, std::size_t count) {
    area.insert(area.end(), bytes, bytes + count);
    return true;
  });
  state.Attachment.BodyDecoded = true;
}

bool WriteBase64Body(ProcessingState& state, std::FILE* file, int& error) {
  const auto write = [file, &error](const std::uint8_t* bytes, std::size_t count) {
    return platform::WriteAll(file, bytes, count, error);
  };
  if (state.Attachment.BodyDecoded)
    return write(state.Attachment.DecodedData.data(), state.Attachment.DecodedData.size());
  return DecodeWhileBusy(state, write);
}

}  // namespace vantrel
