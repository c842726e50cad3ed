// What "Do it", the three choices and "Cancel" do to the attachment on display.
#pragma once

#include "processing_state.h"

namespace vantrel {

enum class DecisionResult {
  CarriedOut,    // the choice was carried out and the walk went on (to a stop or the end)
  StillWaiting,  // a save was cancelled, refused or failed: the attachment stays on display
  NotWaiting,    // no attachment was on display
};

void SetChoice(ProcessingState& state, DecisionChoice choice);
// Carries out Choice and resumes the walk up to the next stop or the end of the run.
DecisionResult DoItClicked(ProcessingState& state);
// Asks "Cancel anyway?"; on Yes the run ends and the window is asked to close.
void CancelClicked(ProcessingState& state);

}  // namespace vantrel
