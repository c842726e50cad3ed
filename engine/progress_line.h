// The progress line of a run and byte counts as people read them: the batch tool shows the
// line on its terminal, the window while it does the rest of a file by one rule.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

// 1536 -> "1.5 KiB"; below 1 KiB plain bytes.
std::string HumanBytes(double bytes);

// "<before>1.5 MiB of 4.0 MiB   37%  800.0 KiB/s  <after>": bytes read of the total,
// percent, speed (of the bytes read since `bytesAtStart`, `seconds` ago) and what the caller
// adds on both sides.
std::string ProgressLine(std::int64_t bytesRead, std::int64_t totalBytes, double seconds,
                         const std::string& before = {}, const std::string& after = {},
                         std::int64_t bytesAtStart = 0);

}  // namespace vantrel
