#include "walker.h"

#include <string>

#include "attachment_part.h"
#include "base64_body.h"
#include "display_texts.h"
#include "header_fields.h"
#include "header_kind.h"
#include "inline_parts.h"
#include "part_role.h"
#include "processing_run.h"
#include "removed_listing.h"
#include "tnef_part.h"
#include "untitled_part.h"

namespace vantrel {

namespace {

// The expunged mark: the status value (four hexadecimal digits, "X-Mozilla-Status: 0009")
// has the flag 0x0008, whatever its other flags.
bool MarksExpunged(std::string_view statusField) {
  std::string_view value = FieldBody(statusField);
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  int flags = 0;
  std::size_t digits = 0;
  for (; digits < value.size() && digits < 4 && HexDigitValue(value[digits]) >= 0; ++digits)
    flags = flags * 16 + HexDigitValue(value[digits]);
  return digits > 0 && (flags & 0x0008) != 0;
}

// One complete field of a message header block, of the kind given; a top-level message's
// texts are taken into `found`.
void ReadMessageHeaderField(ProcessingState& state, std::string_view field, HeaderKind kind,
                            MessageFound* found, bool mayBeExpunged) {
  switch (kind) {
    case HeaderKind::MessageStart:
      if (found) {
        found->number = ++state.MailsProcessed;
        state.ContentIdsShown.clear();
      }
      break;
    case HeaderKind::MozillaStatus:
      if (mayBeExpunged && MarksExpunged(field)) state.MessageDeleted = true;
      break;
    default:
      if (found)
        TakeDisplayedField(field, kind, {state.UtcOffsetHours, state.UtcOffsetMinutes}, *found);
      break;
  }
}

void CountSealedNamedPart(ProcessingState& state) {
  if (state.SignedNamedPartCounted) return;
  state.SignedNamedPartCounted = true;
  ++state.SignedMessagesWithNamedParts;
}

// No multipart and no forwarded mail is open any more: a top-level message's body or
// epilogue is walked, in a frame of its own (the listing of the one left was written).
void BackAtTopLevel(ProcessingState& state) {
  state.Frame = {};
}

// A message separator, the current line, ended what was being walked: it begins a message of
// the top level, whatever was open.
WalkStep MessageBeginsHere(ProcessingState& state) {
  WriteAllPendingListings(state);
  BackAtTopLevel(state);
  return WalkStep::MessageHeader;
}

// A multipart or a forwarded mail begins inside the frame being walked: that frame waits,
// and the new one starts with what holds inside it and an empty listing.
void PushEnclosing(ProcessingState& state) {
  state.Enclosing.push_back(state.Frame);
  state.Frame.Listing = {};
}

void PopEnclosing(ProcessingState& state) {
  state.Frame = std::move(state.Enclosing.back());
  state.Enclosing.pop_back();
}

WalkStep AfterBody(ProcessingState& state, BodyLine endedBy) {
  switch (endedBy) {
    case BodyLine::Delimiter:
      // A delimiter of an enclosing multipart ends the parts inside it that never closed.
      for (; state.DelimiterLevel > 0; --state.DelimiterLevel) {
        WritePendingListing(state);
        PopEnclosing(state);
      }
      return WalkStep::AtDelimiter;
    case BodyLine::Separator:
      return MessageBeginsHere(state);
    default:
      return WalkStep::Finished;
  }
}

// Walks the parts of the multipart whose header block was just written, from its preamble.
WalkStep EnterMultipart(ProcessingState& state, const PartInfo& info, bool nested) {
  // A message's body takes the message's number; a nested multipart is a part of its own.
  std::string number =
      nested ? PartNumber(state.Frame.Position) : state.Frame.Position.MultipartNumber;
  if (nested) PushEnclosing(state);
  state.Frame.Position = {std::move(number), info.Type, 0};
  state.Frame.Boundary = "--" + info.Boundary;
  state.Frame.Sealed = state.Frame.Sealed || info.IsSealed();
  state.Frame.IsDigest = info.Type == "multipart/digest";
  state.Listener.Progress(state.Stream.MailFilePosition());
  return AfterBody(state, CopyBodyLines(state));
}

// The line after the part header block read is the first header line of a message.
WalkStep EnterForwardedMail(ProcessingState& state) {
  // Removals before the forwarded mail are listed before it.
  WritePendingListing(state);
  WritePartHeader(state);
  std::string number = PartNumber(state.Frame.Position);
  PushEnclosing(state);
  ++state.Frame.ForwardDepth;
  state.Frame.Boundary.clear();
  state.Frame.IsDigest = false;
  state.Frame.Position = {std::move(number), {}, 0};
  if (state.Stream.ReadMailLine() == 0) return WalkStep::Finished;
  return WalkStep::MessageHeader;
}

// Stops at an attachment whose part header block is in PartHeaderBuffer.
WalkStep OfferAttachment(ProcessingState& state, const PartInfo& info) {
  state.Attachment.IsBase64 = info.IsBase64;
  state.Attachment.IsForwardedMail = info.IsMessage();
  state.Attachment.IsQuotedPrintable = info.IsQuotedPrintable && !info.IsBase64;
  if (state.Attachment.IsBase64) {
    ExtractBase64Body(state);
    if (state.Stream.Ended()) return WalkStep::Finished;
    if (IsReadableTnefPart(state, info) && !ReadTnefPart(state)) {
      // A calendar item, or one without a file: passed through untouched, never offered.
      WritePartHeader(state);
      const BodyLine endedBy = CopyAttachmentBody(state);
      state.Stream.StopKeeping();
      return AfterBody(state, endedBy);
    }
  } else {
    MeasureTextBody(state);
  }
  OfferDecision(state);
  return WalkStep::Waiting;
}

// Gathers the header block from the current line. Each field is taken in when it is
// complete (the last one also when the mail file ends inside the block).
// Returns what ended the block: Body (the empty line, the current line), a separator or a
// delimiter line, or the end.
// `separatorOpens`: the first line is the message's separator, and the block may carry the
// expunged mark.
BodyLine GatherMessageHeader(ProcessingState& state, MessageFound* found, bool separatorOpens) {
  LineStream& stream = state.Stream;
  state.HeaderBuffer.assign(stream.Line());
  std::size_t fieldStart = 0;
  auto takeField = [&] {
    const std::string_view field = std::string_view(state.HeaderBuffer).substr(fieldStart);
    HeaderKind kind = ClassifyHeaderLine(field);
    // Only an opening line is a separator; in a file of one message, none is.
    if (fieldStart == 0 && separatorOpens) {
      kind = HeaderKind::MessageStart;
    } else if (kind == HeaderKind::MessageStart) {
      kind = HeaderKind::OtherLine;
    }
    ReadMessageHeaderField(state, field, kind, found, separatorOpens);
  };
  for (;;) {
    if (state.Stream.ReadMailLine() == 0) {
      takeField();
      return BodyLine::End;
    }
    const std::string_view line = stream.Line();
    // The rest of a line longer than a piece goes on with its field, as a folded line does.
    if (stream.LineContinues() || (!stream.IsEmptyLine() && IsBlank(line[0]))) {
      state.HeaderBuffer.append(line);
      continue;
    }
    takeField();
    if (stream.IsEmptyLine()) return BodyLine::Body;
    const BodyLine kind = ClassifyWalkLine(state);
    if (kind != BodyLine::Body) return kind;
    fieldStart = state.HeaderBuffer.size();
    state.HeaderBuffer.append(line);
  }
}

// `fileStart`: the current line is the first line of the file.
WalkStep WalkMessageHeader(ProcessingState& state, bool fileStart) {
  LineStream& stream = state.Stream;
  WalkListener& listener = state.Listener;
  state.MessageDeleted = false;
  state.Frame.Listing = {};
  state.HeaderBuffer.clear();

  const bool topLevel = state.Frame.ForwardDepth == 0;
  // Only a top-level message's own header block, the one its separator opens, can carry
  // the expunged mark. The first line of an mbox file opens its first message, with or
  // without a date; a file of one message begins with its header block.
  const bool separatorOpens =
      topLevel && !state.Options.OneMessageFile && (fileStart || IsMessageSeparator(stream.Line()));
  const bool opensMessage = separatorOpens || (topLevel && fileStart);
  if (opensMessage) state.SignedNamedPartCounted = false;
  MessageFound found;
  found.topLevel = topLevel;
  if (!opensMessage) {
    // A forwarded mail may be empty, or cut short before its header block.
    const BodyLine first = ClassifyWalkLine(state);
    if (first != BodyLine::Body) {
      listener.MessageBegins(found);
      return AfterBody(state, first);
    }
  }
  if (opensMessage && !separatorOpens) {
    ReadMessageHeaderField(state, {}, HeaderKind::MessageStart, topLevel ? &found : nullptr, false);
  }
  BodyLine endedBy = BodyLine::Body;
  if (!stream.IsEmptyLine()) {
    endedBy = GatherMessageHeader(state, topLevel ? &found : nullptr, separatorOpens);
  }
  listener.MessageBegins(found);
  if (endedBy == BodyLine::End) return WalkStep::Finished;
  listener.Progress(stream.MailFilePosition());

  if (state.MessageDeleted) {
    state.HeaderBuffer.clear();
    state.MessageDeleted = false;
    if (endedBy == BodyLine::Body) endedBy = SkipBodyLines(state);
    // A delimiter cannot end a top-level message: only a separator or the end can.
    return endedBy == BodyLine::Separator ? MessageBeginsHere(state) : WalkStep::Finished;
  }
  if (endedBy != BodyLine::Body) {
    // A message without a body.
    stream.WriteNewFile(state.HeaderBuffer);
    state.HeaderBuffer.clear();
    return AfterBody(state, endedBy);
  }

  const PartInfo info = ReadPartInfo(state.HeaderBuffer);
  const BodyDecision decision = DecideMessageBody(info, state.Frame.Sealed);
  if (decision.role == BodyRole::Attachment || decision.role == BodyRole::Untitled) {
    // The whole body is one file: the header block waits for the decision.
    BeginPart(state);
    state.PartHeaderBuffer = std::move(state.HeaderBuffer);
    state.HeaderBuffer.clear();
    state.PartHeaderBuffer.append(stream.Line());
    state.PartDelimiterLength = 0;
    state.Attachment.IsWholeMessage = true;
    if (decision.role == BodyRole::Attachment) {
      TakePartName(state, info.Name);
    } else {
      NameUntitledPart(state, info);
    }
    return OfferAttachment(state, info);
  }
  if (decision.sealedNamedPart) CountSealedNamedPart(state);
  stream.WriteNewFile(state.HeaderBuffer);
  state.HeaderBuffer.clear();
  stream.WriteCurrentLine();  // the empty line that ended the header block
  if (decision.role == BodyRole::Multipart) return EnterMultipart(state, info, false);
  if (decision.role == BodyRole::ForwardedMail) {
    state.PartHeaderBuffer.clear();
    return EnterForwardedMail(state);
  }
  return AfterBody(state, CopyBodyLines(state));
}

// `html`: the part is an HTML text whose picture addresses the run notes.
WalkStep PassThrough(ProcessingState& state, const PartInfo* html = nullptr) {
  state.Listener.BusyBegins(BusyWith::Copying);
  WritePartHeader(state);
  const std::int64_t bodyStart = state.Stream.MailFilePosition();
  const BodyLine endedBy = CopyBodyLines(state);
  if (html != nullptr && endedBy != BodyLine::End) {
    const auto bodyEnd =
        state.Stream.MailFilePosition() - static_cast<std::int64_t>(state.EndingLine.size());
    NoteContentIdsOfHtml(state, bodyStart, bodyEnd, *html);
  }
  state.Listener.BusyEnds();
  return AfterBody(state, endedBy);
}

WalkStep WalkPartHeader(ProcessingState& state) {
  LineStream& stream = state.Stream;
  BeginPart(state);
  for (;;) {
    if (state.Stream.ReadMailLine() == 0) return WalkStep::Finished;
    // A delimiter right after a delimiter closes an empty part; a separator ends all.
    const BodyLine kind = ClassifyWalkLine(state);
    if (kind != BodyLine::Body) {
      WritePartHeader(state);
      return AfterBody(state, kind);
    }
    state.PartHeaderBuffer.append(stream.Line());
    if (stream.IsEmptyLine()) break;
  }
  PartInfo info =
      ReadPartInfo(std::string_view(state.PartHeaderBuffer).substr(state.PartDelimiterLength));
  TakePartName(state, info.Name);
  const BodyDecision decision =
      DecidePart(info, state.Frame.Position, state.Frame.Sealed, state.Frame.IsDigest);
  switch (decision.role) {
    case BodyRole::Multipart:
      WritePartHeader(state);
      return EnterMultipart(state, info, true);
    case BodyRole::ForwardedMail:
      return EnterForwardedMail(state);
    case BodyRole::Untitled:
      NameUntitledPart(state, info);
      return OfferAttachment(state, info);
    case BodyRole::Attachment:
      return OfferAttachment(state, info);
    case BodyRole::PassedThrough:
      break;
  }
  if (decision.sealedNamedPart) {
    CountSealedNamedPart(state);
    return PassThrough(state);
  }
  const bool html = state.Options.NotesContentIds && info.Type == "text/html";
  return PassThrough(state, html ? &info : nullptr);
}

// EndingLine holds a delimiter line of the frame.
WalkStep AtDelimiter(ProcessingState& state) {
  LineStream& stream = state.Stream;
  if (!IsClosingDelimiter(state)) {
    ++state.Frame.Position.PartsOpened;
    // The delimiter travels with the next part's header block, written or dropped with it.
    state.PartHeaderBuffer = state.EndingLine;
    state.PartDelimiterLength = state.EndingLine.size();
    return WalkStep::PartHeader;
  }
  WritePendingListing(state);
  stream.WriteNewFile(state.EndingLine);
  if (state.Enclosing.empty()) {
    // The epilogue of a top-level message runs to the next message.
    BackAtTopLevel(state);
  } else {
    // The epilogue of a part runs to the enclosing multipart's next delimiter.
    PopEnclosing(state);
  }
  return AfterBody(state, CopyBodyLines(state));
}

void RunWalk(ProcessingState& state) {
  for (;;) {
    if (state.Stream.Ended()) state.Step = WalkStep::Finished;
    switch (state.Step) {
      case WalkStep::FileStart:
      case WalkStep::MessageHeader:
        state.Step = WalkMessageHeader(state, state.Step == WalkStep::FileStart);
        break;
      case WalkStep::PartHeader:
        state.Step = WalkPartHeader(state);
        break;
      case WalkStep::AtDelimiter:
        state.Step = AtDelimiter(state);
        break;
      case WalkStep::Waiting:
        state.State = RunState::Waiting;
        return;
      case WalkStep::Finished:
        if (state.State == RunState::Walking) FinishRun(state);
        return;
    }
  }
}

}  // namespace

void WalkMessage(ProcessingState& state) {
  state.Step = WalkStep::FileStart;
  RunWalk(state);
}

void WalkIntoForwardedMail(ProcessingState& state) {
  state.Step = EnterForwardedMail(state);
  RunWalk(state);
}

void ResumeWalk(ProcessingState& state, BodyLine endedBy) {
  state.Step = AfterBody(state, endedBy);
  RunWalk(state);
}

}  // namespace vantrel
