// Which attachments the batch tool removes, and the decisions file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "attachment_filter.h"
#include "batch_options.h"
#include "decision_choice.h"

namespace vantrel::batch {

// --larger-than and --ext of the command line.
AttachmentFilter FilterOf(const BatchOptions& options);

struct PlannedDecision {
  DecisionChoice choice = DecisionChoice::Keep;
  std::string path;  // Detach only: the file to write
};

// Reads "keep", "delete" or "detach PATH", one line per stop. False with `error` (line
// number and reason) on an unreadable file or an unknown word.
bool ReadDecisionsFile(const std::string& path, std::vector<PlannedDecision>& decisions,
                       std::string& error);

}  // namespace vantrel::batch
