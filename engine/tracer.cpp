#include "tracer.h"

#include "header_fields.h"
#include "header_kind.h"
#include "utf8.h"

namespace vantrel {

namespace {

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string TracerHeaderLines(const TracerState& tracer) {
  std::string lines(kTracerHeaderLines);
  if (!tracer.NonAscii) return lines;
  lines.replace(0, std::string_view("Content-Type: text/plain;").size(),
                "Content-Type: text/plain; charset=UTF-8;");
  const std::size_t seven = lines.find("7bit");
  lines.replace(seven, 4, "8bit");
  return lines;
}

// The header block of a message whose whole body is removed: every field but the three
// that describe the body, the listing's own in the place of the first of them.
void HoldMessageHeader(ProcessingState& state) {
  TracerState& tracer = state.Tracer;
  tracer.HeaderBefore.clear();
  tracer.HeaderAfter.clear();
  bool replaced = false;
  ForEachHeaderField(state.PartHeaderBuffer, [&](std::string_view field) {
    const HeaderKind kind = ClassifyHeaderLine(field);
    if (kind == HeaderKind::ContentType || kind == HeaderKind::ContentTransferEncoding ||
        kind == HeaderKind::ContentDisposition) {
      replaced = true;
      return;
    }
    // The empty line that ends the block always comes after the listing's fields.
    const bool blockEnd = field.find_first_not_of("\r\n") == std::string_view::npos;
    (replaced || blockEnd ? tracer.HeaderAfter : tracer.HeaderBefore).append(field);
  });
  tracer.WholeMessage = true;
}

void WriteTracer(LineStream& stream, const TracerState& tracer, std::string_view boundary) {
  if (!tracer.Started) return;
  if (tracer.WholeMessage) {
    stream.WriteNewFile(tracer.HeaderBefore);
    stream.WriteAddedText(TracerHeaderLines(tracer));
    stream.WriteNewFile(tracer.HeaderAfter);
    stream.WriteAddedText(kTracerTitle.substr(1));
  } else {
    if (tracer.Opening.empty()) {
      stream.WriteAddedText(boundary);
      stream.WriteAddedText("\n");
    } else {
      stream.WriteNewFile(tracer.Opening);
    }
    stream.WriteAddedText(TracerHeaderLines(tracer));
    stream.WriteAddedText(kTracerTitle);
  }
  stream.WriteAddedText(tracer.Text);
  stream.WriteAddedText("\n\n");
}

}  // namespace

void WritePartHeader(ProcessingState& state) {
  state.Stream.WriteNewFile(state.PartHeaderBuffer);
  state.PartHeaderBuffer.clear();
  state.PartDelimiterLength = 0;
}

void DropAttachmentPart(ProcessingState& state) {
  if (state.IsWholeMessage) {
    HoldMessageHeader(state);
  } else if (!state.Tracer.Started && state.Tracer.Opening.empty()) {
    state.Tracer.Opening = state.PartHeaderBuffer.substr(0, state.PartDelimiterLength);
  }
  state.PartHeaderBuffer.clear();
  state.PartDelimiterLength = 0;
}

void AppendTracerLine(ProcessingState& state, std::string_view action, std::string_view folder,
                      std::string_view fileName) {
  TracerState& tracer = state.Tracer;
  tracer.Started = true;
  tracer.Text += "\nAttachment \"";
  tracer.Text += state.AttachmentName;
  tracer.Text += "\" was ";
  tracer.Text += action;
  // A folder's name may hold line ends, which must not begin a line of their own here.
  std::string shownFolder(folder);
  MaskControlCharacters(shownFolder);
  tracer.Text += shownFolder;
  if (!fileName.empty()) {
    std::string shownName(fileName);
    MaskControlCharacters(shownName);
    tracer.Text += " as \"" + shownName + "\"";
  }
  if (!folder.empty()) tracer.Text += " and removed from mail";
  if (!IsAscii(state.AttachmentName) || !IsAscii(folder) || !IsAscii(fileName))
    tracer.NonAscii = true;
}

void WritePendingTracerPart(ProcessingState& state) {
  WriteTracer(state.Stream, state.Tracer, state.Boundary);
  state.Tracer = {};
}

void WriteAllPendingTracerParts(ProcessingState& state) {
  WritePendingTracerPart(state);
  while (!state.BoundaryStack.empty()) {
    EnclosingPart& outer = state.BoundaryStack.back();
    WriteTracer(state.Stream, outer.Tracer, outer.Boundary);
    state.BoundaryStack.pop_back();
  }
}

void WriteWhatIsHeld(ProcessingState& state) {
  LineStream& stream = state.Stream;
  // At the end of the mail a listing follows the last line, which may lack its line end;
  // the part must open on a line of its own.
  auto write = [&stream](const TracerState& tracer, std::string_view boundary) {
    if (!tracer.Started) return;
    if (!stream.NewFileAtLineStart()) stream.WriteAddedText("\n");
    WriteTracer(stream, tracer, boundary);
  };
  if (!state.MessageDeleted) stream.WriteNewFile(state.HeaderBuffer);
  state.HeaderBuffer.clear();
  // The listing goes before a part header that the end of the mail cut short.
  write(state.Tracer, state.Boundary);
  state.Tracer = {};
  WritePartHeader(state);
  for (auto outer = state.BoundaryStack.rbegin(); outer != state.BoundaryStack.rend(); ++outer) {
    write(outer->Tracer, outer->Boundary);
    outer->Tracer = {};
  }
}

}  // namespace vantrel
