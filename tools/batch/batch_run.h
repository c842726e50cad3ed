// The whole job of vantrel-batch: its mail files, folder stores and servers planned, run side
// by side, and their ends told (the table, the dry run's report, the record); a restore of a
// backup instead where one is asked for. Each store's own run is file_run and store_run.
#pragma once

#include "batch_options.h"
#include "exit_status.h"

namespace vantrel::batch {

// Runs the whole job and returns the exit status.
int RunBatch(const BatchOptions& options);
// The mail files and folders of the job alone.
int RunMailFiles(const BatchOptions& options);

}  // namespace vantrel::batch
