// What the decisions do to the attachment on display: Keep, Delete and Detach, each with the
// answers it needs as values, and a confirmed Cancel of the run.
#pragma once

#include <string>

#include "decision_choice.h"
#include "processing_state.h"

namespace vantrel {

enum class DecisionResult {
  CarriedOut,    // the choice was carried out and the walk went on (to a stop or the end)
  StillWaiting,  // a save was refused or failed: the attachment stays on display
  NotWaiting,    // no attachment was on display
};

// Carries out Keep or Delete and resumes the walk up to the next stop or the end of the run.
// Detach needs a file: DetachTo.
DecisionResult CarryOut(ProcessingState& state, DecisionChoice choice);

// Whether a file that exists at the chosen path may be replaced.
enum class Overwrite { No, Yes };

// Why a detach left the attachment on display.
enum class DetachRefusal {
  None,
  Unavailable,  // it could not be decoded into memory: Keep or Delete only
  NoPath,       // no file was chosen
  Exists,       // the file (or a link of its name) exists and may not be replaced
  WriteFailed,  // the file could not be written (`reason`); nothing of it is left
};

struct DetachOutcome {
  DecisionResult result = DecisionResult::CarriedOut;
  DetachRefusal refusal = DetachRefusal::None;
  std::string reason;
};

// Saves the attachment on display, decoded, to `path`, takes it out of the mail and resumes
// the walk as CarryOut does.
DetachOutcome DetachTo(ProcessingState& state, const std::string& path, Overwrite overwrite);

// Decodes and shows the preview of the attachment on display when it is a picture: for a
// front end that had ShowsPreviews off while a rule decided without stopping, at the stop
// that follows.
void ShowPreview(ProcessingState& state);

// Ends the run at the attachment on display, once the user has confirmed it: the new file
// keeps what was written so far.
void CancelRun(ProcessingState& state);

}  // namespace vantrel
