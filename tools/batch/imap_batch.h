// vantrel-batch over IMAP servers: the addresses of the command line run through the IMAP
// library with the batch's decisions, each downloaded message walked as a mail file is.
#pragma once

#include <string>
#include <vector>

#include "batch_options.h"
#include "credentials.h"

namespace vantrel::batch {

// The logins the options give (--password-command, an administrator's, ...).
imap::CredentialSources Credentials(const BatchOptions& options);

// The state folder of the IMAP runs (journals, default backups, locks):
// $XDG_STATE_HOME/vantrel, else ~/.local/state/vantrel.
std::string StateFolder();

// Runs every address (imaps://USER@HOST[:PORT]/FOLDER) in order; the exit status as for
// files. `withHeader`: --list prints its column header first.
int RunImapAddresses(const BatchOptions& options, const std::vector<std::string>& addresses,
                     bool withHeader);

}  // namespace vantrel::batch
