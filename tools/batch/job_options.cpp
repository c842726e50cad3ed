#include "job_options.h"

#include <charconv>

namespace vantrel::batch {

int ParseIndex(const std::string& text) {
  int n = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < 0) return -1;
  return n;
}

bool TakeJobOption(const std::vector<std::string>& args, std::size_t& i, BatchOptions& options,
                   std::string& problem) {
  const std::string& arg = args[i];
  std::string* out = arg == "--accounts"      ? &options.accountsFile
                     : arg == "--report-json" ? &options.reportJson
                     : arg == "--summarise"   ? &options.summariseFolder
                                              : nullptr;
  if (out == nullptr && arg != "--index" && arg != "--throttle-wait") return false;
  if (i + 1 >= args.size() || args[i + 1].empty()) {
    problem = arg + (out != nullptr             ? " needs a path"
                     : arg == "--throttle-wait" ? " needs a number of seconds"
                                                : " needs a line number, from 0");
    return true;
  }
  const std::string& value = args[++i];
  if (out != nullptr) {
    *out = value;
    return true;
  }
  if (arg == "--throttle-wait") {
    const int seconds = ParseIndex(value);
    if (seconds < 0)
      problem = "--throttle-wait needs a whole number of seconds, not \"" + value + "\"";
    else
      options.throttleWaitSeconds = seconds;
    return true;
  }
  const int index = ParseIndex(value);
  if (index < 0) {
    problem = "--index needs a line number, from 0, not \"" + value + "\"";
  } else {
    options.index = index;
  }
  return true;
}

std::string JobOptionsProblem(const BatchOptions& options,
                              const std::vector<std::string>& operands) {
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
