// What "Do it", the three choices and "Cancel" do to the attachment on display.
#pragma once

#include "processing_state.h"

namespace vantrel {

void SetChoice(ProcessingState& state, DecisionChoice choice);
// Carries out Choice and resumes the walk up to the next stop or the end of the run.
// Only meaningful while State is Waiting; a cancelled save leaves the state Waiting.
void DoItClicked(ProcessingState& state);
// Asks "Cancel anyway?"; on Yes the run ends and the window is asked to close.
void CancelClicked(ProcessingState& state);

}  // namespace vantrel
