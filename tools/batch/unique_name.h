// Free file names for detached attachments: nothing is ever overwritten.
#pragma once

#include <string>

#include "durable_files.h"

namespace vantrel::batch {

using stores::NumberedName;

// `folder`/`name`, or the first numbered variant of it that does not exist yet (a dangling
// link counts as existing). `name` is the proposed file name, sanitised again here.
std::string FreePathIn(const std::string& folder, const std::string& name);

}  // namespace vantrel::batch
