/*
 * Drives the picture from one counter, BusySteps, which showing it resets and each step advances.
 */
#include "busy_indicator.h"

namespace vantrel {

void ShowBusyIndicator(ProcessingState& state) {
  state.Window.SetVisible(Control::pictbttn_Timer, true);
  state.BusySteps = 0;
}

void StepBusyIndicator(ProcessingState& state) {
  static constexpr int kFrames[4] = {101, 102, 103, 104};
  // Incremented before use, so step 4 wraps to index 0.
  ++state.BusySteps;
  state.Window.SetBusyFrame(kFrames[state.BusySteps % 4]);
  state.Window.RepaintNow();
}

void HideBusyIndicator(ProcessingState& state) {
  state.Window.SetVisible(Control::pictbttn_Timer, false);
}

}  // namespace vantrel
