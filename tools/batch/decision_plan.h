// Which attachments the batch tool removes, and the decisions file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch_options.h"
#include "decision_choice.h"

namespace vantrel::batch {

// The part of a file name after its last dot, in lower case; "" when there is none. The
// engine's AttachmentExtension is another thing: all after the first dot.
std::string LastExtension(std::string_view name);

// --larger-than and --ext: both must match when both are given; none given matches all.
class AttachmentFilter {
 public:
  explicit AttachmentFilter(const BatchOptions& options)
      : largerThanKB_(options.largerThanKB), lastExtensions_(options.lastExtensions) {}
  bool Matches(std::string_view name, std::int64_t mailSizeKB) const;
  // --ext was given and names the extension of `name`.
  bool NamesExtensionOf(std::string_view name) const;

 private:
  std::optional<std::int64_t> largerThanKB_;
  std::vector<std::string> lastExtensions_;
};

struct PlannedDecision {
  DecisionChoice choice = DecisionChoice::Keep;
  std::string path;  // Detach only: the file to write
};

// Reads "keep", "delete" or "detach PATH", one line per stop. False with `error` (line
// number and reason) on an unreadable file or an unknown word.
bool ReadDecisionsFile(const std::string& path, std::vector<PlannedDecision>& decisions,
                       std::string& error);

}  // namespace vantrel::batch
