/*
 * Translates between exit statuses, outcomes and the status of a run, and picks the worse of two.
 * The numbers of the exit statuses do not rise with their gravity, so a comparison goes by way of
 * Outcome, whose order does.
 */
#include "exit_status.h"

#include <array>
#include <string_view>

namespace vantrel::batch {

namespace {

// The rank is the enumerator's place in Outcome, Done being 0 and Usage 6. Moving an enumerator
// changes which status wins, and shifts the names that OutcomeName looks up by the same number.
int Rank(Outcome outcome) {
  return static_cast<int>(outcome);
}

}  // namespace

Outcome OutcomeOfExitStatus(int status) {
  switch (status) {
    case kExitDone:
      return Outcome::Done;
    case kExitSomeKept:
      return Outcome::SomeKept;
    case kExitNotReplaced:
      return Outcome::NotReplaced;
    case kExitRetryLater:
      return Outcome::RetryLater;
    case kExitNeedsPerson:
      return Outcome::NeedsPerson;
    case kExitUsage:
      return Outcome::Usage;
    // kExitNotProcessed lands here too, along with statuses outside the list, such as 9.
    default:
      return Outcome::NotProcessed;
  }
}

int ExitStatusOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::Done:
      return kExitDone;
    case Outcome::SomeKept:
      return kExitSomeKept;
    case Outcome::NotReplaced:
      return kExitNotReplaced;
    case Outcome::NotProcessed:
      return kExitNotProcessed;
    case Outcome::RetryLater:
      return kExitRetryLater;
    case Outcome::NeedsPerson:
      return kExitNeedsPerson;
    case Outcome::Usage:
      break;
  }
  return kExitUsage;
}

const char* OutcomeName(Outcome outcome) {
  static constexpr std::array<const char*, 7> kNames = {
      "done",        "some kept",      "not replaced", "not processed",
      "retry later", "needs a person", "usage error"};
  return kNames[static_cast<std::size_t>(outcome)];
}

bool RerunNeeded(Outcome outcome) {
  return outcome == Outcome::RetryLater || outcome == Outcome::NotReplaced;
}

int WorseExitStatus(int a, int b) {
  // Usage (1) against needs a person (76) compares ranks 6 and 5, so 1 is returned. On a tie `a`
  // stays: 9 and 2 both rank as not processed, and 9 comes back.
  return Rank(OutcomeOfExitStatus(a)) >= Rank(OutcomeOfExitStatus(b)) ? a : b;
}

Outcome OutcomeOf(run::Status status) {
  switch (status) {
    case run::Status::Done:
      return Outcome::Done;
    case run::Status::SomeKept:
      return Outcome::SomeKept;
    case run::Status::NotReplaced:
      return Outcome::NotReplaced;
    case run::Status::NotProcessed:
      break;
  }
  return Outcome::NotProcessed;
}

Outcome OutcomeOf(const imap::FolderResult& folder) {
  // The connection went, or never came, or another run holds the folder: a later run may
  // not meet it; the rest waits for a person.
  if (folder.hindrance != run::Hindrance::None)
    return run::PassesByItself(folder.hindrance) ? Outcome::RetryLater : Outcome::NeedsPerson;
  return OutcomeOf(folder.status);
}

}  // namespace vantrel::batch
