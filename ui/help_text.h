// The information window's built-in text.
#pragma once

#include <string>

namespace vantrel {

// Built once before the program starts; every line, the last included, ends in CR LF.
extern const std::string HelpText;

}  // namespace vantrel
