// The table the generated data file fills in; only embedded_resources.cpp reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel::resources::detail {

struct EmbeddedFile {
  const char* path;
  const std::uint8_t* data;
  std::size_t size;
};

// Sorted by path; ends with an entry whose path is null.
extern const EmbeddedFile kFiles[];
extern const std::size_t kFileCount;

}  // namespace vantrel::resources::detail
