// vantrel-batch --restore-backup BACKUP STORE: the originals a --replace or an IMAP run
// left in a backup put back in place of their cleaned messages.
#pragma once

#include "batch_options.h"

namespace vantrel::batch {

// The exit status: 0 every original with a cleaned message put back; 3 some cleaned
// messages changed since were left; 4 stopped part-way (run again); 2 nothing could be done.
int RunRestoreBackup(const BatchOptions& options);

}  // namespace vantrel::batch
