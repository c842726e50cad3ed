// Reading the lines of a body: where a body ends, and the small text tests the walker
// makes on lines.
#pragma once

#include <string_view>

#include "ascii_text.h"
#include "mbox_separator.h"
#include "processing_state.h"

namespace vantrel {

enum class BodyLine {
  Body,       // a line of the body, the current line
  Delimiter,  // a delimiter line of the frame or of an enclosing one (DelimiterLevel);
              // copied to EndingLine
  Separator,  // a message separator line: the next message begins; copied to EndingLine
  End,        // the run has ended (or, with StopBeforeEnd, the mail file has no more data)
};

enum class AtEndOfMail { ReadOn, StopBeforeEnd };

// What the current line is to the walk: a delimiter line of the frame's or of an
// enclosing multipart (DelimiterLevel tells which: 0 for the frame, 1 for the innermost
// enclosing one, ...), a message separator, which always begins a message of its own (never
// in a file of one message), or a body line.
BodyLine ClassifyWalkLine(ProcessingState& state);

// Reads the next line of the current body. StopBeforeEnd does not read past the last byte
// of the mail file, so that the run does not end and the body can be read once more; the
// result is then End.
BodyLine ReadBodyLine(ProcessingState& state, AtEndOfMail atEnd = AtEndOfMail::ReadOn);

// For reading a body that is read again afterwards: true with the next body line as the
// current line; false at the body's end, with the line that ends it put back (or before the
// end of the mail file), so that the run goes on. BodyEndsAtDelimiter tells what ended it.
bool ReadBodyLineAgainLater(ProcessingState& state);

// A body's size: its lines, its bytes as sizes are shown (no CR of a CR LF), its characters
// without line ends.
struct BodySize {
  std::int64_t lines = 0;
  std::int64_t shownBytes = 0;
  std::int64_t characters = 0;
};
// Reads over a body that is read again afterwards, as ReadBodyLineAgainLater does.
BodySize MeasureBodyLines(ProcessingState& state);

// Copies the body lines to the new file, or reads over them; returns what ended the body.
BodyLine CopyBodyLines(ProcessingState& state);
BodyLine SkipBodyLines(ProcessingState& state);

// `line` is a delimiter line of `boundary` ("--" and the boundary value): the text, "--"
// for the closing one, blanks, the line end.
bool IsDelimiterLine(std::string_view line, std::string_view boundary);
// The delimiter line in EndingLine closes the frame's multipart: "--" right after its boundary.
bool IsClosingDelimiter(const ProcessingState& state);

}  // namespace vantrel
