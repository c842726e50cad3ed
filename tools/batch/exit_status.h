// What a run's end means for whoever runs it next: the exit statuses of vantrel-batch, and
// the outcome of a mailbox or folder that its report and the summary name.
#pragma once

#include <string>

#include "imap_run.h"

namespace vantrel::batch {

// Exit statuses.
inline constexpr int kExitDone = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitNotProcessed = 2;
inline constexpr int kExitSomeKept = 3;
inline constexpr int kExitNotReplaced = 4;
// EX_TEMPFAIL of sysexits.h: the server or the mailbox was busy, the connection was cut or
// refused, the server throttled the run. The same run later finishes the job.
inline constexpr int kExitRetryLater = 75;
// The login, the certificate or STARTTLS refused, no password, the mailbox not there or
// over its quota, a local fault (the backup): a run again cannot succeed until someone mends
// it. sysexits.h's EX_PROTOCOL, which no shell (126, 127, 128 + a signal), GNU parallel or
// Kubernetes treats apart, and which a mail server's delivery, like every code of sysexits
// but 75, takes as final; 77 would be a skipped test to Automake and CTest.
inline constexpr int kExitNeedsPerson = 76;

enum class Outcome { Done, SomeKept, NotReplaced, NotProcessed, RetryLater, NeedsPerson, Usage };

Outcome OutcomeOfExitStatus(int status);
int ExitStatusOf(Outcome outcome);
// "done", "some kept", "not replaced", "not processed", "retry later", "needs a person",
// "usage error": the words of the reports and the summary.
const char* OutcomeName(Outcome outcome);
// Whether running the same job again does more: a stopped or busy run, a new file not put
// in place.
bool RerunNeeded(Outcome outcome);

// The worse of two exit statuses: done < some kept < not replaced < not processed < retry
// later < needs a person < usage error. A rerun finishes what it can even where a file could
// not be processed; a person is needed whatever else a rerun would finish.
int WorseExitStatus(int a, int b);

// A run's outcome by its status alone.
Outcome OutcomeOf(run::Status status);
// An IMAP folder's outcome: what hindered it, else its status.
Outcome OutcomeOf(const imap::FolderResult& folder);

}  // namespace vantrel::batch
