// Placeholder walk until the message walker lands: copies every line through.
#include "walker.h"

namespace vantrel {

void WalkMessage(ProcessingState& state) {
  state.State = RunState::Walking;
  while (state.Stream.LineLength() > 0) {
    state.Stream.WriteCurrentLine();
    state.Stream.ReadMailLine();
  }
}

}  // namespace vantrel
