// The command line of one job per mailbox (--accounts FILE, --index N, --report-json FILE
// and --summarise DIR, rows of the option table): what they may not be given with.
#pragma once

#include <string>
#include <vector>

#include "batch_options.h"

namespace vantrel::batch {

// What is wrong with the options together, "" when nothing.
std::string JobOptionsProblem(const BatchOptions& options,
                              const std::vector<std::string>& operands);

// A whole number of at least 0, or -1.
int ParseIndex(const std::string& text);

}  // namespace vantrel::batch
