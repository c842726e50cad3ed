#include "tracer.h"

namespace vantrel {

void DropAttachmentPart(ProcessingState& state) {
  if (!state.TracerStarted && state.TracerOpening.empty()) {
    state.TracerOpening = state.PartHeaderBuffer.substr(0, state.PartDelimiterLength);
  }
  state.PartHeaderBuffer.clear();
  state.PartDelimiterLength = 0;
}

void AppendTracerLine(ProcessingState& state, std::string_view action, std::string_view folder) {
  if (!state.TracerStarted) {
    state.TracerStarted = true;
    state.TracerText = kTracerHeader;
  }
  state.TracerText += "\nAttachment \"";
  state.TracerText += state.AttachmentName;
  state.TracerText += "\" was ";
  state.TracerText += action;
  state.TracerText += folder;
  if (!folder.empty()) state.TracerText += " and removed from mail";
}

void WritePendingTracerPart(ProcessingState& state) {
  if (state.TracerStarted) {
    if (state.TracerOpening.empty()) {
      state.Stream.WriteNewFile(state.Boundary);
      state.Stream.WriteNewFile("\n");
    } else {
      state.Stream.WriteNewFile(state.TracerOpening);
    }
    state.Stream.WriteNewFile(state.TracerText);
    state.Stream.WriteNewFile("\n\n");
  }
  ResetTracer(state);
}

void ResetTracer(ProcessingState& state) {
  state.TracerStarted = false;
  state.TracerText.clear();
  state.TracerOpening.clear();
}

}  // namespace vantrel
