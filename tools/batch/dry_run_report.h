// What a dry run tells at its end: per mail file what the run would remove and the bytes it
// would free, then the largest attachments it would remove, with their message.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "file_run.h"

namespace vantrel::batch {

inline constexpr std::size_t kLargestShown = 10;

// Puts `attachment` into `largest` (largest first) when it is among the kLargestShown.
void KeepIfLargest(std::vector<RemovedAttachment>& largest, RemovedAttachment attachment);

std::string DryRunReport(const std::vector<FileJob>& jobs, const std::vector<FileResult>& results);

}  // namespace vantrel::batch
