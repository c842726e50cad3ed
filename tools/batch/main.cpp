// vantrel-batch: removes attachments from an mbox mail file without a window.
#include <cstdio>
#include <string>
#include <vector>

#include "accounts.h"
#include "batch_options.h"
#include "batch_run.h"
#include "exit_status.h"
#include "saved_account.h"

// Parses the command line and either answers at once (help and version on stdout, a usage error on
// stderr) or goes on to the jobs. The parsed result is const, so a copy of its options is what
// UseSavedAccount may change, and this has to happen before RunJobs receives them. When the
// account cannot be used, its status becomes the exit status and no job starts; otherwise the exit
// status is that of RunJobs.
int main(int argc, char** argv) {
  using vantrel::batch::ParsedCommandLine;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ParsedCommandLine parsed = vantrel::batch::ParseCommandLine(args);
  switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
      std::fputs(vantrel::batch::UsageText(), stdout);
      return vantrel::batch::kExitDone;
    case ParsedCommandLine::Action::Version:
      std::printf("vantrel-batch %s\n", VANTREL_VERSION);
      return vantrel::batch::kExitDone;
    case ParsedCommandLine::Action::UsageError:
      std::fprintf(stderr, "vantrel-batch: %s\nTry 'vantrel-batch --help' for more.\n",
                   parsed.error.c_str());
      return vantrel::batch::kExitUsage;
    case ParsedCommandLine::Action::Run:
      break;
  }
  vantrel::batch::BatchOptions options = parsed.options;
  if (!options.account.empty()) {
    std::string problem;
    if (const int status = vantrel::batch::UseSavedAccount(options, problem);
        status != vantrel::batch::kExitDone) {
      std::fprintf(stderr, "vantrel-batch: %s\n", problem.c_str());
      return status;
    }
  }
  return vantrel::batch::RunJobs(options);
}
