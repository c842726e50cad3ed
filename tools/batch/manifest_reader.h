// Reading a detach folder's vantrel-manifest.jsonl back: the lines ManifestJsonLine wrote,
// each field's bytes as they were (a \u00XX escape of a byte that was no UTF-8 gives that
// byte again).
#pragma once

#include <string>
#include <vector>

#include "manifest.h"

namespace vantrel::batch {

// The entries of the manifest in `folder`, in the order written; a line that is no entry is
// told in `problems` ("line 3: ...") and passed over. False when the file cannot be read.
bool ReadManifest(const std::string& folder, std::vector<stores::ManifestEntry>& entries,
                  std::vector<std::string>& problems);

// One line as ManifestJsonLine writes it; false when it is not one.
bool ParseManifestLine(const std::string& line, stores::ManifestEntry& entry, std::string& problem);

}  // namespace vantrel::batch
