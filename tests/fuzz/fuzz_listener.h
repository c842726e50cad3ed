// A listener for the fuzz targets: keeps the attachment on display and counts the run's
// ends and notices, and records nothing else, so that a run costs little more than the
// engine's own work.
#pragma once

#include "walk_events.h"

namespace vantrel::fuzz {

class FuzzListener final : public WalkListener {
 public:
  AttachmentFound attachment;
  int completedEnds = 0;
  int ends = 0;
  int notices = 0;

  void AttachmentOffered(const AttachmentFound& a) override { attachment = a; }
  void Noticed(const Notice&) override { ++notices; }
  void RunEnded(const RunEnd& end) override {
    ++ends;
    if (end.outcome == RunOutcome::Completed) ++completedEnds;
  }
};

}  // namespace vantrel::fuzz
