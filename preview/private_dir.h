// Platform seam for the preview's private directory.
#pragma once

#include <string>

namespace vantrel::platform {

// Creates a new directory inside `parent` that only the current user can enter, with a unique
// name beginning with `prefix`. Returns its path, or an empty string when it could not be made.
std::string CreatePrivateDirectory(const std::string& parent, const std::string& prefix);

}  // namespace vantrel::platform
