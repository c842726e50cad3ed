#include <stdlib.h>  // mkdtemp

#include <vector>

#include "private_dir.h"

namespace vantrel::platform {

std::string CreatePrivateDirectory(const std::string& parent, const std::string& prefix) {
  std::string pattern = parent;
  if (!pattern.empty() && pattern.back() != '/') pattern += '/';
  pattern += prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp creates the directory with mode 0700 and never reuses an existing name.
  if (mkdtemp(name.data()) == nullptr) return {};
  return std::string(name.data());
}

}  // namespace vantrel::platform
