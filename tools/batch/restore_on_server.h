// vantrel-batch --restore DIR imaps://USER@HOST/FOLDER: the files detached into DIR go back
// into the folder's messages (restore_parts.h), each message as a rewrite replaces one:
// the cleaned message is kept in a backup mbox first, the restored message is appended
// with its flags and internal date, found on the server, and only then is the cleaned one
// marked \Deleted and expunged. A journal beside the backup records each step, so that a
// run cut at any moment is finished by the next one without a message twice.
#pragma once

#include <string>

#include "batch_options.h"

namespace vantrel::batch {

// The exit status: 0 done, 3 some messages left as they are (a file missing or changed),
// 4 stopped part-way (run again), 75 and 76 as for a run.
int RestoreDetachedOnServer(const BatchOptions& options, const std::string& address);

}  // namespace vantrel::batch
