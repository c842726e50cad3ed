/*
 * Reads the number of --index and finds the first combination of job options that cannot stand,
 * returned as a sentence to show.
 */
#include "job_options.h"

#include <charconv>

namespace vantrel::batch {

int ParseIndex(const std::string& text) {
  int n = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first character it cannot use, so "3x" gives 3 and only the end check
  // refuses it; "-2" parses whole and falls to n < 0.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < 0) return -1;
  return n;
}

std::string JobOptionsProblem(const BatchOptions& options,
                              const std::vector<std::string>& operands) {
  // --summarise is judged alone and returns early, so the --accounts rules below never see it.
  if (!options.summariseFolder.empty()) {
    if (!operands.empty() || options.index)
      return "--summarise reads the reports in DIR; it takes no MAILFILE, FOLDER, address "
             "or --index";
    return "";
  }
  if (options.index && options.accountsFile.empty()) return "--index goes with --accounts";
  if (options.index && !operands.empty())
    return "--index takes one line of --accounts; give no MAILFILE, FOLDER or address beside "
           "it";
  const bool several = !options.accountsFile.empty();
  if (several && options.mode == BatchMode::Decisions)
    return "--decisions goes with one mail file, not with --accounts";
  return "";
}

}  // namespace vantrel::batch
