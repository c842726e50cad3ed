// The command line of one job per mailbox: --accounts FILE, --index N, --report-json FILE
// and --summarise DIR.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "batch_options.h"

namespace vantrel::batch {

// Takes args[i] (and its value, moving i on) when it is one of these options; a bad value
// leaves its reason in `problem`.
bool TakeJobOption(const std::vector<std::string>& args, std::size_t& i, BatchOptions& options,
                   std::string& problem);

// What is wrong with the options together, "" when nothing.
std::string JobOptionsProblem(const BatchOptions& options,
                              const std::vector<std::string>& operands);

// A whole number of at least 0, or -1.
int ParseIndex(const std::string& text);

}  // namespace vantrel::batch
