// The message walk and the part handler: one resumable loop over the mail file.
#pragma once

#include "processing_state.h"

namespace vantrel {

// Walks from the line in LineBuffer (the first line of a message header block) until the
// engine stops at an attachment (State becomes Waiting) or the run ends.
void WalkMessage(ProcessingState& state);

}  // namespace vantrel
