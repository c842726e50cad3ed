// The turning picture shown while a base64 body is decoded. The decoder steps it every
// 400 lines; each step changes the frame and repaints at once, since the engine does not
// return to the event loop while it decodes.
#pragma once

#include "processing_state.h"

namespace vantrel {

inline constexpr int kBusyStepLines = 400;

// Shows the indicator and starts counting steps from 0; the frame stays as it was.
void ShowBusyIndicator(ProcessingState& state);
// The next frame: 102, 103, 104, 101, 102, ... from the start of each decode.
void StepBusyIndicator(ProcessingState& state);
void HideBusyIndicator(ProcessingState& state);

}  // namespace vantrel
