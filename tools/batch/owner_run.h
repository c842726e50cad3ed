// Run by the administrator over users' mail: each store that belongs to another user is
// walked by a child process that has become that user for good (groups, group and user;
// root cannot be taken back), so that nothing the run writes or reads reaches further than
// the user could, and what it makes is the user's. What must go where the user cannot write
// (the new file of a mail spool such as /var/mail, the administrator's backup folder) is
// made by the administrator's process, never through a link, and given to the user.
#pragma once

#include <vector>

#include "batch_console.h"
#include "batch_options.h"
#include "decision_plan.h"
#include "file_run.h"

namespace vantrel::batch {

// Whether this process is the administrator's and some job's store belongs to another user.
bool RunsOverOthersStores(const std::vector<FileJob>& jobs);

// Each job run in a child process of its store's owner, `children` at once; what each
// prints comes out in the order of the jobs, as in a run of threads.
std::vector<FileResult> RunAllAsOwners(const BatchOptions& options,
                                       const std::vector<PlannedDecision>& planned,
                                       const std::vector<FileJob>& jobs, int children,
                                       BatchConsole& console);

}  // namespace vantrel::batch
