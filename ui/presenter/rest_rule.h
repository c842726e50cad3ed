// The rest of a file in one click: the action chosen at a stop, carried out on every following
// attachment of the file that a size and type filter takes, without stopping there. Those the
// filter does not take stop as usual, and the rule holds on after them until the file ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "attachment_filter.h"
#include "decision.h"
#include "name_template.h"
#include "processing_state.h"
#include "walk_events.h"
#include "window_port.h"

namespace vantrel {

// The dialog's filter read as the batch tool reads --larger-than and --ext; an empty field
// filters nothing. No value, with what is wrong in `problem`, when a field cannot be read.
std::optional<AttachmentFilter> ReadRestFilter(const RestFields& fields, std::string& problem);

class RestRule {
 public:
  // From now on, until the file ends. `folder`: where Detach saves (the folder of the file
  // the save dialog gave for the attachment the rule was chosen at, which counts as done).
  void Start(DecisionChoice choice, AttachmentFilter filter, std::string folder);
  bool Active() const { return filter_.has_value(); }
  // Detach files each attachment below the folder where the template says (Vantrel.ini's
  // NameTemplate=), with the texts of the message it belongs to.
  void UseNameTemplate(std::optional<NameTemplate> nameTemplate) {
    nameTemplate_ = std::move(nameTemplate);
  }
  void MessageIs(NameFields fields) { message_ = std::move(fields); }
  // The rule decides this attachment without a stop.
  bool Takes(const AttachmentFound& attachment) const;
  // Carries out the rule on the attachment on display: Detach under its save name in the
  // folder, or the first free numbered name (nothing is overwritten), or Delete, or Keep.
  // `savedTo`: the path tried for a Detach.
  DetachOutcome Apply(ProcessingState& state, const AttachmentFound& attachment,
                      std::string& savedTo);

  // While the rule carries out one attachment after another (a line is due at each moment
  // to show progress), and after that.
  void BeginPass(std::int64_t readPosition);
  void EndPass() { passing_ = false; }
  bool Passing() const { return passing_; }
  // The batch tool's progress line for the pass, with the attachments done by the rule.
  std::string ProgressText(std::int64_t readPosition, std::int64_t fileSize) const;

 private:
  using Clock = std::chrono::steady_clock;
  DecisionChoice choice_ = DecisionChoice::Keep;
  std::optional<AttachmentFilter> filter_;
  std::string folder_;
  std::optional<NameTemplate> nameTemplate_;
  NameFields message_;
  std::int64_t done_ = 0;
  bool passing_ = false;
  std::int64_t passStart_ = 0;
  Clock::time_point passStartTime_;
};

}  // namespace vantrel
