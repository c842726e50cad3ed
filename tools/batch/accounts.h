// One job per mailbox: the mailboxes of an account list (--accounts FILE) and of the command
// line run one after another, or the one line --index names (as a Kubernetes Indexed Job's
// pod runs it), each with its report (--report-json).
#pragma once

#include <string>
#include <vector>

#include "batch_options.h"

namespace vantrel::batch {

// One mailbox a line: an IMAP address or a path; blank lines and lines that begin with "#"
// (after blanks) are no mailbox. False, with the reason, when the file cannot be read.
bool ReadAccountList(const std::string& path, std::vector<std::string>& mailboxes,
                     std::string& problem);

// The mailbox as reports and messages name it: an address's password part, should a line
// carry one, left out.
std::string MailboxLabel(const std::string& mailbox);

// The whole job: --summarise, the mailboxes of --accounts, or the run of RunBatch with its
// report. Returns the exit status.
int RunJobs(const BatchOptions& options);

}  // namespace vantrel::batch
