// Placeholder until the decision actions land.
#include "decision.h"

namespace vantrel {

void SetChoice(ProcessingState& state, DecisionChoice choice) { state.Choice = choice; }
void DoItClicked(ProcessingState&) {}
void CancelClicked(ProcessingState&) {}

}  // namespace vantrel
