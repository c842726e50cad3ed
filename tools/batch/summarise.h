// vantrel-batch --summarise DIR: the whole server's summary from the reports of its
// mailboxes, one JSON file each, as a table on standard output and with --report-json FILE
// as one JSON object.
#pragma once

#include <string>
#include <vector>

#include "batch_options.h"
#include "report_json.h"

namespace vantrel::batch {

struct Summary {
  std::vector<ReadReport> reports;         // by mailbox
  std::vector<std::string> unreadable;     // files in DIR that are no report
  std::vector<std::string> withoutReport;  // --accounts: mailboxes of the list not in DIR
};

// Reads every *.json in `folder`; a mailbox with two reports (a file renamed by hand) counts
// by the later one.
Summary ReadSummary(const std::string& folder, const std::vector<std::string>& listed);

std::string SummaryTable(const Summary& summary);
std::string SummaryJson(const Summary& summary);
// The worst of the mailboxes' statuses; a file that is no report counts as not processed, a
// mailbox of the list without one as one to run again.
int SummaryExitStatus(const Summary& summary);

int Summarise(const BatchOptions& options);

}  // namespace vantrel::batch
