#include "walker.h"

#include <string>

#include "attachment_part.h"
#include "base64_body.h"
#include "date_normalise.h"
#include "encoded_word.h"
#include "header_kind.h"
#include "tracer.h"
#include "window_ops.h"

namespace vantrel {

namespace {

bool IsBlankOrTab(char c) {
  return c == ' ' || c == '\t';
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The expunged mark: the character five places after the colon (the fourth digit of the
// usual "X-Mozilla-Status: 0009") is a hexadecimal digit whose character code has bit 0x08.
bool MarksExpunged(std::string_view statusLine) {
  const std::size_t colon = statusLine.find(':');
  if (colon == std::string_view::npos || colon + 5 >= statusLine.size()) return false;
  const char c = statusLine[colon + 5];
  return IsHexDigit(c) && (static_cast<unsigned char>(c) & 0x08) != 0;
}

// "--" and the boundary parameter of the Content-Type line in CurrentLine (the lines
// that follow are searched when the parameter is not on it).
void ExtractBoundary(ProcessingState& state) {
  LineStream& stream = state.Stream;
  std::size_t at = FindIgnoringCase(state.CurrentLine, "boundary");
  while (at == std::string::npos) {
    if (stream.ReadMailLine() == 0) return;
    state.HeaderBuffer.append(stream.Line());
    state.CurrentLine.assign(stream.Line());
    at = FindIgnoringCase(state.CurrentLine, "boundary");
  }
  const std::string& line = state.CurrentLine;
  std::size_t p = at + 9;  // the word and its "="
  const bool quoted = p < line.size() && line[p] == '"';
  if (quoted) ++p;
  state.Boundary = "--";
  if (p < line.size()) state.Boundary.push_back(line[p++]);  // the first is always taken
  for (; p < line.size(); ++p) {
    const char c = line[p];
    if (c == '"' || c == '\r' || c == '\n') break;
    if (!quoted && (c == ';' || IsBlankOrTab(c))) break;
    state.Boundary.push_back(c);
  }
}

// The subject with its continuation lines joined, each without its first character.
std::string JoinedSubject(ProcessingState& state) {
  LineStream& stream = state.Stream;
  std::string subject(stream.Line());
  while (stream.ReadMailLine() > 0 && IsBlankOrTab(stream.LineBuffer()[0])) {
    state.HeaderBuffer.append(stream.Line());
    if (!subject.empty()) subject.pop_back();
    subject.append(stream.Line().substr(1));
  }
  stream.UnreadMailLine();
  return subject;
}

// One line of a message header block, already classified; `topLevel` shows the fields.
void ReadMessageHeaderLine(ProcessingState& state, bool topLevel, bool mayBeExpunged) {
  WindowPort& window = state.Window;
  const std::string_view line = state.Stream.Line();
  const HeaderKind kind = ClassifyHeaderLine(line);
  state.HeaderBuffer.append(line);
  switch (kind) {
    case HeaderKind::MessageStart:
      window.SetText(Control::TextbMailSize, "");
      window.SetText(Control::TextbFileSize, "");
      if (topLevel) {
        ++state.MailsProcessed;
        window.SetText(Control::textb_MailsProcessed, std::to_string(state.MailsProcessed));
      }
      break;
    case HeaderKind::ContentType:
      state.CurrentLine.assign(line);
      if (ContainsIgnoringCase(state.CurrentLine, "multipart/mixed")) {
        state.IsMultipart = true;
        ExtractBoundary(state);
      }
      break;
    case HeaderKind::FromHeader:
    case HeaderKind::ToHeader:
      state.CurrentLine = DecodeHeaderText(line);
      if (topLevel) {
        window.SetText(
            kind == HeaderKind::FromHeader ? Control::TextbSender : Control::TextbRecipient,
            state.CurrentLine);
      }
      break;
    case HeaderKind::SubjectHeader:
      state.CurrentLine = DecodeHeaderText(JoinedSubject(state));
      if (topLevel) window.SetText(Control::TextbSubject, state.CurrentLine);
      break;
    case HeaderKind::DateHeader:
      if (topLevel) {
        state.CurrentLine.assign(line);
        window.SetText(Control::TextbDate, NormaliseDate(state.CurrentLine, state.UtcOffsetHours,
                                                         state.UtcOffsetMinutes));
      }
      break;
    case HeaderKind::MozillaStatus:
      if (mayBeExpunged && MarksExpunged(line)) state.MessageDeleted = true;
      break;
    default:
      break;
  }
}

// A message separator in LineBuffer ended what was being walked: it begins a message of
// the top level, whatever was open.
WalkStep MessageBeginsHere(ProcessingState& state) {
  WritePendingTracerPart(state);
  state.NestingDepth = 0;
  state.BoundaryStack.clear();
  return WalkStep::MessageHeader;
}

// The delimiter line in CurrentLine opens the next part; it travels with the part's
// header block, which is written or dropped as a whole.
WalkStep OpenNextPart(ProcessingState& state) {
  state.PartHeaderBuffer = state.CurrentLine;
  state.PartDelimiterLength = state.CurrentLine.size();
  return WalkStep::PartHeader;
}

WalkStep AfterBody(BodyLine endedBy, WalkStep atDelimiter, ProcessingState& state) {
  switch (endedBy) {
    case BodyLine::Delimiter:
      return atDelimiter;
    case BodyLine::Separator:
      return MessageBeginsHere(state);
    default:
      return WalkStep::Finished;
  }
}

WalkStep WalkMessageHeader(ProcessingState& state) {
  LineStream& stream = state.Stream;
  WindowPort& window = state.Window;
  if (state.NestingDepth > 0) state.Boundary.clear();
  ShowResizeControls(window, false);
  window.SetVisible(Control::groupb_ToDoChoice, false);
  window.SetVisible(Control::cb_DoIt, false);
  window.SetVisible(Control::pictb_1, false);
  window.SetText(Control::TextbFile, "");
  state.MessageDeleted = false;
  state.IsMultipart = false;
  ResetTracer(state);
  state.HeaderBuffer.clear();

  // Only a top-level message's own header block, the one its separator opens, can carry
  // the expunged mark.
  const bool topLevel = state.NestingDepth == 0;
  const bool mayBeExpunged = topLevel && IsMessageSeparator(stream.Line());
  // A separator line ends the block like the empty line: a message without a body.
  do {
    ReadMessageHeaderLine(state, topLevel, mayBeExpunged);
    if (stream.Ended()) return WalkStep::Finished;
  } while (stream.ReadMailLine() > 1 && !IsMessageSeparator(stream.Line()));
  // At the end of the run the run's end writes the header block gathered so far.
  if (stream.Ended()) return WalkStep::Finished;
  window.RepaintNow();
  const bool noBody = IsMessageSeparator(stream.Line());

  if (state.MessageDeleted) {
    state.HeaderBuffer.clear();
    state.MessageDeleted = false;
    if (noBody) return MessageBeginsHere(state);
    while (stream.ReadMailLine() > 0) {
      if (IsMessageSeparator(stream.Line())) return MessageBeginsHere(state);
    }
    return WalkStep::Finished;
  }
  stream.WriteNewFile(state.HeaderBuffer);
  state.HeaderBuffer.clear();
  if (noBody) return MessageBeginsHere(state);

  if (state.NestingDepth > 0 && state.Boundary.empty()) {
    // A forwarded message that is no multipart: back to the enclosing message's boundary.
    --state.NestingDepth;
    state.Boundary = state.BoundaryStack.back();
    state.BoundaryStack.pop_back();
  }

  stream.WriteCurrentLine();  // the empty line that ended the header block
  if (!state.IsMultipart) {
    while (stream.ReadMailLine() > 0) {
      if (IsMessageSeparator(stream.Line())) return MessageBeginsHere(state);
      stream.WriteCurrentLine();
    }
    return WalkStep::Finished;
  }
  const BodyLine endedBy = CopyBodyLines(state);  // the preamble
  if (endedBy != BodyLine::Delimiter) return AfterBody(endedBy, WalkStep::Finished, state);
  // A multipart without parts: its closing delimiter is handled like one after a part.
  if (IsClosingDelimiter(state)) return WalkStep::PassedThrough;
  ResetTracer(state);
  window.RepaintNow();
  return OpenNextPart(state);
}

WalkStep PassThrough(ProcessingState& state) {
  ShowDecisionControls(state.Window, false);
  state.Stream.WriteNewFile(state.PartHeaderBuffer);
  state.PartHeaderBuffer.clear();
  state.PartDelimiterLength = 0;
  const BodyLine endedBy = CopyBodyLines(state);
  ShowDecisionControls(state.Window, true);
  return AfterBody(endedBy, WalkStep::PassedThrough, state);
}

WalkStep EnterForwardedMail(ProcessingState& state) {
  // Removals before the forwarded mail are listed before it: nothing after it is offered.
  WritePendingTracerPart(state);
  state.Stream.WriteNewFile(state.PartHeaderBuffer);
  state.PartHeaderBuffer.clear();
  state.PartDelimiterLength = 0;
  state.BoundaryStack.push_back(state.Boundary);
  ++state.NestingDepth;
  if (ReadWalkLine(state) == 0) return WalkStep::Finished;
  return WalkStep::MessageHeader;
}

WalkStep WalkPartHeader(ProcessingState& state) {
  LineStream& stream = state.Stream;
  BeginPart(state);
  // A part may have no header lines at all: its delimiter line, the empty line, the body.
  while (ReadWalkLine(state) > 1) {
    state.PartHeaderBuffer.append(stream.Line());
    ReadPartHeaderLine(state);
    if (stream.Ended()) return WalkStep::Finished;
  }
  // At the end of the run the run's end writes the part header block gathered so far.
  if (stream.Ended()) return WalkStep::Finished;
  state.PartHeaderBuffer.append(stream.Line());
  state.Window.SetVisible(Control::label_NoImage, true);

  if (state.AttachmentName.empty()) return PassThrough(state);
  if (state.IsBase64) {
    ExtractBase64Body(state);
    if (stream.Ended()) return WalkStep::Finished;
    ShowBase64Attachment(state);
  } else if (state.IsForwardedPart) {
    return EnterForwardedMail(state);
  } else {
    MeasureTextBody(state);
  }
  OfferDecision(state);
  return WalkStep::Waiting;
}

// The closing delimiter in CurrentLine after a part that was copied through: the walk
// goes on at the message level with it as the first line of a header block.
WalkStep AfterPassedThrough(ProcessingState& state) {
  if (!IsClosingDelimiter(state)) return OpenNextPart(state);
  WritePendingTracerPart(state);
  return WalkStep::MessageHeader;
}

// The line in CurrentLine ended an attachment the user decided on.
WalkStep AfterDecided(ProcessingState& state) {
  if (!IsClosingDelimiter(state)) return OpenNextPart(state);
  LineStream& stream = state.Stream;
  WritePendingTracerPart(state);
  stream.WriteNewFile(state.CurrentLine);
  // Leaving forwarded mails: the rest of each enclosing message up to its next delimiter
  // is copied as it stands.
  while (state.NestingDepth > 0) {
    --state.NestingDepth;
    state.Boundary = state.BoundaryStack.back();
    state.BoundaryStack.pop_back();
    const BodyLine endedBy = CopyBodyLines(state);
    if (endedBy != BodyLine::Delimiter) return AfterBody(endedBy, WalkStep::Finished, state);
    stream.WriteNewFile(state.CurrentLine);
  }
  while (stream.ReadMailLine() == 1) stream.WriteCurrentLine();
  if (stream.Ended()) return WalkStep::Finished;
  return WalkStep::MessageHeader;
}

void RunWalk(ProcessingState& state) {
  for (;;) {
    if (state.Stream.Ended()) state.Step = WalkStep::Finished;
    switch (state.Step) {
      case WalkStep::MessageHeader:
        state.Step = WalkMessageHeader(state);
        break;
      case WalkStep::PartHeader:
        state.Step = WalkPartHeader(state);
        break;
      case WalkStep::PassedThrough:
        state.Step = AfterPassedThrough(state);
        break;
      case WalkStep::Decided:
        state.Step = AfterDecided(state);
        break;
      case WalkStep::Waiting:
        state.State = RunState::Waiting;
        return;
      case WalkStep::Finished:
        return;
    }
  }
}

}  // namespace

void WalkMessage(ProcessingState& state) {
  state.Step = WalkStep::MessageHeader;
  RunWalk(state);
}

void ResumeWalk(ProcessingState& state, BodyLine endedBy) {
  state.Step = AfterBody(endedBy, WalkStep::Decided, state);
  RunWalk(state);
}

}  // namespace vantrel
