// What became of a message, a folder or a whole store in a run, as types that the front ends
// and every kind of store share: a status ordered from best to worst, the hindrance that
// stopped a folder or a store before its end, and the attachments counted by what became of
// them. Nothing here reads a display text back.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vantrel::run {

// Ordered from best to worst: a folder's or a store's status is the worst of its messages',
// and the batch's exit status the worst of its stores'.
enum class Status {
  Done,
  SomeKept,     // some attachments were to go and could not, and were kept
  NotReplaced,  // walked, but its new message is not in the original's place
  NotProcessed
};

inline Status Worse(Status a, Status b) {
  return std::max(a, b);
}

// Why a folder or a store was not walked to its end, where its messages are not the reason.
enum class Hindrance {
  None,
  ConnectionLost,  // the connection broke midway: no more folders over it
  NotConnected,    // no connection came about
  NotReached,      // the run ended before it came to this folder
  Busy,            // another run holds the folder
  Refused,         // the server refused the login
  NoPassword,
  NotFound,
  QuotaFull,
  Failed,
  NotLocked,
  Throttled  // the server still throttled the run once its waits were over
};

// A hindrance that a later run may not meet again by itself (a connection, a lock held by
// another run), as opposed to one a person has to mend first.
inline bool PassesByItself(Hindrance hindrance) {
  switch (hindrance) {
    case Hindrance::ConnectionLost:
    case Hindrance::NotConnected:
    case Hindrance::NotReached:
    case Hindrance::Busy:
    case Hindrance::Throttled:
      return true;
    default:
      return false;
  }
}

// The word the tables show for a hindrance ("" for none).
inline const char* HindranceText(Hindrance hindrance) {
  switch (hindrance) {
    case Hindrance::None:
      return "";
    case Hindrance::ConnectionLost:
      return "stopped";
    case Hindrance::NotConnected:
      return "not connected";
    case Hindrance::NotReached:
      return "not reached";
    case Hindrance::Busy:
      return "busy";
    case Hindrance::Refused:
      return "refused";
    case Hindrance::NoPassword:
      return "no password";
    case Hindrance::NotFound:
      return "not found";
    case Hindrance::QuotaFull:
      return "quota full";
    case Hindrance::Failed:
      return "failed";
    case Hindrance::NotLocked:
      return "not locked";
    case Hindrance::Throttled:
      return "throttled";
  }
  return "";
}

// The attachments of a walk, of a folder or of a store, by what became of them.
struct Tally {
  std::int64_t attachments = 0;
  std::int64_t kept = 0;
  std::int64_t deleted = 0;
  std::int64_t detached = 0;
  std::int64_t notDetached = 0;  // to be detached, and kept because that failed

  std::int64_t Removed() const { return deleted + detached; }
  Tally& operator+=(const Tally& other) {
    attachments += other.attachments;
    kept += other.kept;
    deleted += other.deleted;
    detached += other.detached;
    notDetached += other.notDetached;
    return *this;
  }
};

// A folder store's messages counted by what became of them in a run.
struct MessageCounts {
  std::int64_t walked = 0;
  std::int64_t trashed = 0;    // flagged as trashed: left as they are, not walked
  std::int64_t left = 0;       // moved or deleted by a mail program meanwhile: the next run's
  std::int64_t failed = 0;     // whose walk did not come to its end
  std::int64_t inCopy = 0;     // put into the copy beside the folder
  std::int64_t notInCopy = 0;  // that could not be put there
  std::int64_t replaced = 0;   // put in their originals' place
  std::int64_t signedWithNamedParts = 0;
};

}  // namespace vantrel::run
