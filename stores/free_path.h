// Free file names for detached attachments: nothing is ever overwritten.
#pragma once

#include <set>
#include <string>

#include "decision.h"
#include "processing_state.h"

namespace vantrel::stores {

// `folder`/`name`, or the first numbered variant of it that does not exist yet (a dangling
// link counts as existing). `name` is the proposed file name, sanitised again here.
// `alsoTaken`: paths that count as existing though they do not (a dry run's, which writes
// nothing but must name each file as the run would).
std::string FreePathIn(const std::string& folder, const std::string& name,
                       const std::set<std::string>* alsoTaken = nullptr);
// `folder`/`name` as FreePathIn tries it first, before any number.
std::string WantedPathIn(const std::string& folder, const std::string& name);

// Detaches the attachment on display into `folder` under FreePathIn's name, and under the
// next free one when something of that name is made between the look and the write (a walk
// beside this one that saves a file of the same name). `path`: the file tried last.
DetachOutcome DetachUnderFreeName(ProcessingState& state, const std::string& folder,
                                  const std::string& name, std::string& path,
                                  const std::set<std::string>* alsoTaken = nullptr);

}  // namespace vantrel::stores
