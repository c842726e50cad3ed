#include "decision_policy.h"

#include <filesystem>
#include <vector>

#include "safe_subfolders.h"

namespace vantrel::run {

bool PlaceByTemplate(const NameTemplate& nameTemplate, const NameFields& fields, bool makeFolders,
                     std::string& folder, std::string& name, std::string& problem) {
  std::vector<std::string> components = nameTemplate.Expand(fields);
  name = components.back();
  components.pop_back();
  const std::string below = folder;
  for (const std::string& component : components)
    folder = (std::filesystem::path(folder) / component).string();
  return !makeFolders || stores::MakeSubfoldersBelow(below, components, problem);
}

}  // namespace vantrel::run
