// Reading the lines of a part's body: where a body ends, and the small text tests the
// walker makes on lines.
#pragma once

#include <string_view>

#include "processing_state.h"

namespace vantrel {

enum class BodyLine {
  Body,       // a line of the body, in LineBuffer
  Delimiter,  // a line that contains Boundary; copied to CurrentLine
  Separator,  // a message separator line: the next message begins; copied to CurrentLine
  End,        // the run has ended (or, with StopBeforeEnd, the mail file has no more data)
};

enum class AtEndOfMail { ReadOn, StopBeforeEnd };

// Reads the next line inside a multipart. When the mail file has no more data, a pending
// removed-attachments listing is written first: the end of the run leaves no later chance.
std::int32_t ReadWalkLine(ProcessingState& state);

// Reads the next line of the current part's body. A body ends at the first line that
// contains Boundary, or at a message separator line, which always begins a message of its
// own. StopBeforeEnd does not read past the last byte of the mail file, so that the run
// does not end and the body can be read once more; the result is then End.
BodyLine ReadBodyLine(ProcessingState& state, AtEndOfMail atEnd = AtEndOfMail::ReadOn);

// For reading a body that is read again afterwards: true with the next body line in
// LineBuffer; false at the body's end, with the line that ends it put back (or before the
// end of the mail file), so that the run goes on.
bool ReadBodyLineAgainLater(ProcessingState& state);

// Copies the body lines to the new file, or reads over them; returns what ended the body.
BodyLine CopyBodyLines(ProcessingState& state);
BodyLine SkipBodyLines(ProcessingState& state);

// True when the mail file has no more data after the read position.
bool NoMoreMail(ProcessingState& state);

bool IsMessageSeparator(std::string_view line);
// The delimiter line in CurrentLine closes the multipart: "-" right after Boundary.
bool IsClosingDelimiter(const ProcessingState& state);
// Case-insensitive (A-Z only) search; returns npos when `needle` does not occur.
std::size_t FindIgnoringCase(std::string_view haystack, std::string_view needle,
                             std::size_t from = 0);
inline bool ContainsIgnoringCase(std::string_view haystack, std::string_view needle) {
  return FindIgnoringCase(haystack, needle) != std::string_view::npos;
}

}  // namespace vantrel
