// The message walk and the part handler: one resumable loop over the mail file.
//
// The walk goes through messages and their parts without nesting a call per message or
// part: every step returns the next one (ProcessingState::Step), and a stop at an
// attachment returns to the caller with State Waiting. All the walk needs to go on is in
// ProcessingState and in the read position of the mail file.
#pragma once

#include "body_lines.h"
#include "processing_state.h"

namespace vantrel {

// Walks from the current line (the first line of the file) until the
// engine stops at an attachment (State becomes Waiting) or the walk finishes, which ends the
// run (FinishRun).
void WalkMessage(ProcessingState& state);
// Goes on after a decision was carried out on the attachment on display: `endedBy` tells
// what ended the attachment's body (the line is in EndingLine unless the run ended).
void ResumeWalk(ProcessingState& state, BodyLine endedBy);
// Goes on after Keep of a forwarded mail on display, from the first line of its body: the
// part header block is written and the mail is walked, its own attachments offered.
void WalkIntoForwardedMail(ProcessingState& state);

}  // namespace vantrel
