/*
 * Holds the rule for the rest of a file: which attachments it takes, what it does to them and how
 * many it has done. ReadRestFilter turns the dialog's text into the filter that Start stores.
 * After that the caller asks Takes about the attachment on display and calls Apply if it says yes,
 * while BeginPass sets the point that ProgressText measures from.
 */
#include "rest_rule.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "ascii_text.h"
#include "decision_policy.h"
#include "free_path.h"
#include "progress_line.h"
#include "save_name.h"

namespace vantrel {

namespace {

const char* PastTense(DecisionChoice choice) {
  switch (choice) {
    case DecisionChoice::Detach:
      return "detached";
    case DecisionChoice::Delete:
      return "deleted";
    case DecisionChoice::Keep:
      break;
  }
  return "kept";
}

}  // namespace

std::optional<AttachmentFilter> ReadRestFilter(const RestFields& fields, std::string& problem) {
  std::optional<std::int64_t> largerThanKB;
  const std::string_view size = TrimmedBlanks(fields.largerThanKB);
  if (!size.empty()) {
    largerThanKB = ParseKilobytes(size);
    if (!largerThanKB) {
      problem = "\"Larger than\" needs a whole number of KB, not \"" + std::string(size) + "\".";
      return std::nullopt;
    }
  }
  std::vector<std::string> extensions;
  const std::string_view list = TrimmedBlanks(fields.extensions);
  if (!list.empty()) {
    extensions = SplitLastExtensions(list);
    if (extensions.empty()) {
      problem = "\"Extensions\" needs a comma-separated list of extensions such as pdf,jpg.";
      return std::nullopt;
    }
  }
  // Two blank fields still give a filter, one without limits. Active tests that a filter is there,
  // not what it holds.
  return AttachmentFilter(largerThanKB, std::move(extensions));
}

void RestRule::Start(DecisionChoice choice, AttachmentFilter filter, std::string folder) {
  choice_ = choice;
  filter_ = std::move(filter);
  folder_ = std::move(folder);
  // Starts at 1, as the attachment the rule was chosen at was decided before this call.
  done_ = 1;
}

bool RestRule::Takes(const AttachmentFound& attachment) const {
  if (!filter_ || !run::RuleTakes(*filter_, attachment)) return false;
  // One that cannot be saved stops, so that Keep or Delete can be chosen for it.
  return choice_ != DecisionChoice::Detach || attachment.canDetach;
}

DetachOutcome RestRule::Apply(ProcessingState& state, const AttachmentFound& attachment,
                              std::string& savedTo) {
  DetachOutcome outcome;
  // Counted before: the walk goes on to the next stop inside, showing the count.
  ++done_;
  if (choice_ == DecisionChoice::Detach) {
    // Working copies: folder_ stays the base folder for the next attachment, wherever the template
    // files this one.
    std::string folder = folder_;
    std::string name = ProposedSaveName(attachment.saveName);
    if (nameTemplate_) {
      NameFields fields = message_;
      fields.name = name;
      std::string problem;
      if (!run::PlaceByTemplate(*nameTemplate_, fields, true, folder, name, problem)) {
        savedTo = (std::filesystem::path(folder) / name).string();
        // Takes back the count made above, since nothing was saved and the attachment still waits.
        --done_;
        return {DecisionResult::StillWaiting, DetachRefusal::WriteFailed, problem};
      }
    }
    outcome = stores::DetachUnderFreeName(state, folder, name, savedTo);
  } else {
    outcome.result = CarryOut(state, choice_);
  }
  // The same for a decision that was not carried out: with 7 done, a failed eighth goes to 8 and
  // back to 7.
  if (outcome.result != DecisionResult::CarriedOut) --done_;
  return outcome;
}

void RestRule::BeginPass(std::int64_t readPosition) {
  passing_ = true;
  passStart_ = readPosition;
  passStartTime_ = Clock::now();
}

std::string RestRule::ProgressText(std::int64_t readPosition, std::int64_t fileSize) const {
  const double seconds = std::chrono::duration<double>(Clock::now() - passStartTime_).count();
  return ProgressLine(readPosition, fileSize, seconds, {},
                      std::to_string(done_) + " " + PastTense(choice_), passStart_);
}

}  // namespace vantrel
