// vantrel-batch --restore DIR: the walk of a mail file, or of one message of a Maildir or MH
// folder, puts the files detached into DIR back into their messages (restore_parts.h)
// instead of removing attachments. Its new file goes where the walk's would, so the run
// around it (NAME.new, or with --replace the backup, the journal and the replace) is the
// one every mode has.
#pragma once

#include "batch_options.h"
#include "file_run.h"

namespace vantrel::batch {

Walked RestoreDetachedFiles(const BatchOptions& options, const FileJob& job,
                            const WalkSource& source, WalkOutput& output);

}  // namespace vantrel::batch
