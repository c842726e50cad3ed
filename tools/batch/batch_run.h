// The decision loop of vantrel-batch: the engine driven with the decisions taken from the
// command line instead of clicks.
#pragma once

#include "batch_options.h"
#include "exit_status.h"

namespace vantrel::batch {

// Runs the whole job and returns the exit status.
int RunBatch(const BatchOptions& options);
// The mail files and folders of the job alone.
int RunMailFiles(const BatchOptions& options);

}  // namespace vantrel::batch
