#pragma once

#include <cstdint>

namespace vantrel {

// The user's choice for the attachment on display; Keep is preselected at every part.
enum class DecisionChoice : std::int32_t { Detach = 0, Delete = 1, Keep = 2 };

}  // namespace vantrel
