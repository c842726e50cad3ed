#include "body_lines.h"

#include "header_kind.h"
#include "tracer.h"

namespace vantrel {

bool NoMoreMail(ProcessingState& state) {
  return !state.Stream.HasMoreData();
}

bool IsMessageSeparator(std::string_view line) {
  // Most body lines are told apart by their first character without classifying them.
  return !line.empty() && AsciiLower(line[0]) == 'f' &&
         ClassifyHeaderLine(line) == HeaderKind::MessageStart;
}

std::int32_t ReadWalkLine(ProcessingState& state) {
  if (state.TracerStarted && NoMoreMail(state)) {
    // At the end of the mail the part follows the last line, which may lack its line end;
    // the part must open on a line of its own.
    if (!state.Stream.NewFileAtLineStart()) state.Stream.WriteNewFile("\n");
    WritePendingTracerPart(state);
  }
  return state.Stream.ReadMailLine();
}

BodyLine ReadBodyLine(ProcessingState& state, AtEndOfMail atEnd) {
  if (atEnd == AtEndOfMail::StopBeforeEnd && NoMoreMail(state)) return BodyLine::End;
  if (ReadWalkLine(state) == 0) return BodyLine::End;
  const std::string_view line = state.Stream.Line();
  if (!state.Boundary.empty() && state.Stream.LineMayHoldHyphen() &&
      line.find(state.Boundary) != std::string_view::npos) {
    state.CurrentLine.assign(line);
    return BodyLine::Delimiter;
  }
  if (IsMessageSeparator(line)) {
    state.CurrentLine.assign(line);
    return BodyLine::Separator;
  }
  return BodyLine::Body;
}

bool ReadBodyLineAgainLater(ProcessingState& state) {
  const BodyLine kind = ReadBodyLine(state, AtEndOfMail::StopBeforeEnd);
  if (kind == BodyLine::Body) return true;
  if (kind != BodyLine::End) state.Stream.UnreadMailLine();
  return false;
}

BodyLine CopyBodyLines(ProcessingState& state) {
  for (;;) {
    const BodyLine kind = ReadBodyLine(state);
    if (kind != BodyLine::Body) return kind;
    state.Stream.WriteCurrentLine();
  }
}

BodyLine SkipBodyLines(ProcessingState& state) {
  for (;;) {
    const BodyLine kind = ReadBodyLine(state);
    if (kind != BodyLine::Body) return kind;
  }
}

bool IsClosingDelimiter(const ProcessingState& state) {
  const std::size_t at = state.Boundary.size();
  return at < state.CurrentLine.size() && state.CurrentLine[at] == '-';
}

std::size_t FindIgnoringCase(std::string_view haystack, std::string_view needle, std::size_t from) {
  if (needle.size() > haystack.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && AsciiLower(haystack[i + k]) == AsciiLower(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

}  // namespace vantrel
