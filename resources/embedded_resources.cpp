/*
 * Finds embedded files by a linear scan comparing whole paths, case included. Results are views
 * into the table's own data, so callers free nothing and copy only if they need to modify.
 */
#include "embedded_resources.h"

#include "embedded_resources_table.h"

namespace vantrel::resources {

std::span<const std::uint8_t> Get(std::string_view path) {
  for (std::size_t i = 0; i < detail::kFileCount; ++i) {
    if (path == detail::kFiles[i].path) return {detail::kFiles[i].data, detail::kFiles[i].size};
  }
  return {};
}

std::vector<std::string_view> List() {
  std::vector<std::string_view> paths;
  paths.reserve(detail::kFileCount);
  for (std::size_t i = 0; i < detail::kFileCount; ++i) paths.emplace_back(detail::kFiles[i].path);
  return paths;
}

}  // namespace vantrel::resources
