/*
 * Reads a mail part's body line by line until a delimiter line of this part or an enclosing one, a
 * message separator, or the end of the mail. The copy, skip and measure loops first let
 * PassPlainLines take lines in bulk, then read and classify one line themselves. The ending line
 * stays in state.EndingLine for the caller; only measuring also puts it back into the stream, so
 * that the body can be read again.
 */
#include "body_lines.h"

#include "header_kind.h"
#include "removed_listing.h"

namespace vantrel {

// The boundary includes its leading dashes, and only "--" and blanks may follow it: for "--ab",
// the lines "--ab" and "--ab-- " match, "--abc" does not.
bool IsDelimiterLine(std::string_view line, std::string_view boundary) {
  if (boundary.empty() || line.size() < boundary.size() ||
      line.compare(0, boundary.size(), boundary) != 0)
    return false;
  std::size_t i = boundary.size();
  if (line.compare(i, 2, "--") == 0) i += 2;
  while (i < line.size() && IsBlank(line[i])) ++i;
  return line.substr(i) == "\n" || line.substr(i) == "\r\n" || i == line.size();
}

BodyLine ClassifyWalkLine(ProcessingState& state) {
  const std::string_view line = state.Stream.Line();
  // The rest of a line longer than a piece begins no line of the mail.
  if (state.Stream.LineContinues()) return BodyLine::Body;
  // Every delimiter begins with "--".
  if (line.size() >= 2 && line[0] == '-' && line[1] == '-') {
    const auto& stack = state.Enclosing;
    // Innermost first: level 0 is the current frame, level 1 the last stack entry; with two
    // entries, level 2 reads stack[0].
    for (std::size_t level = 0; level <= stack.size(); ++level) {
      const std::string& boundary =
          level == 0 ? state.Frame.Boundary : stack[stack.size() - level].Boundary;
      if (IsDelimiterLine(line, boundary)) {
        state.DelimiterLevel = level;
        state.EndingLine.assign(line);
        return BodyLine::Delimiter;
      }
    }
    return BodyLine::Body;
  }
  // A file of one message ends where the file ends, whatever its lines look like.
  if (!state.Options.OneMessageFile && IsMessageSeparator(line)) {
    state.EndingLine.assign(line);
    return BodyLine::Separator;
  }
  return BodyLine::Body;
}

BodyLine ReadBodyLine(ProcessingState& state, AtEndOfMail atEnd) {
  if (atEnd == AtEndOfMail::StopBeforeEnd && !state.Stream.HasMoreData()) return BodyLine::End;
  // No line at the end of the mail file: the walk finishes, and the run's end writes what
  // it holds.
  if (state.Stream.ReadMailLine() == 0) return BodyLine::End;
  return ClassifyWalkLine(state);
}

bool ReadBodyLineAgainLater(ProcessingState& state) {
  const BodyLine kind = ReadBodyLine(state, AtEndOfMail::StopBeforeEnd);
  if (kind == BodyLine::Body) return true;
  state.Attachment.BodyEndsAtDelimiter = kind == BodyLine::Delimiter;
  // At the end no line was read, so there is none to put back.
  if (kind != BodyLine::End) state.Stream.UnreadMailLine();
  return false;
}

BodyLine CopyBodyLines(ProcessingState& state) {
  for (;;) {
    state.Stream.PassPlainLines(true);
    const BodyLine kind = ReadBodyLine(state);
    if (kind != BodyLine::Body) return kind;
    state.Stream.WriteCurrentLine();
  }
}

BodyLine SkipBodyLines(ProcessingState& state) {
  for (;;) {
    state.Stream.PassPlainLines(false);
    const BodyLine kind = ReadBodyLine(state);
    if (kind != BodyLine::Body) return kind;
  }
}

BodySize MeasureBodyLines(ProcessingState& state) {
  LineStream& stream = state.Stream;
  BodySize size;
  for (;;) {
    const LineStream::PlainLines plain = stream.PassPlainLines(false);
    size.lines += plain.lines;
    // A plain line "QUJD\r\n" has 6 bytes: 5 shown, as CRLF counts once, and 4 characters.
    size.shownBytes += plain.bytes - plain.crlfs;
    size.characters += plain.bytes - plain.lines - plain.crlfs;
    if (!ReadBodyLineAgainLater(state)) return size;
    ++size.lines;
    size.shownBytes += stream.LineShownSize();
    size.characters += static_cast<std::int64_t>(stream.LineText().size());
  }
}

// EndingLine must hold a delimiter line of Frame.Boundary; compare throws if it is shorter than
// the boundary.
bool IsClosingDelimiter(const ProcessingState& state) {
  const std::size_t at = state.Frame.Boundary.size();
  return state.EndingLine.compare(at, 2, "--") == 0;
}

}  // namespace vantrel
