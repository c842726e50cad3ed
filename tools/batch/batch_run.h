// The decision loop of vantrel-batch: the engine driven with the decisions taken from the
// command line instead of clicks.
#pragma once

#include "batch_options.h"

namespace vantrel::batch {

// Exit statuses.
inline constexpr int kExitDone = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitNotProcessed = 2;
inline constexpr int kExitSomeKept = 3;
inline constexpr int kExitNotReplaced = 4;

// Runs the whole job and returns the exit status.
int RunBatch(const BatchOptions& options);
// The mail files and folders of the job alone.
int RunMailFiles(const BatchOptions& options);

}  // namespace vantrel::batch
