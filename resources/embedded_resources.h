// The program's bitmaps, icons and window templates, built into the library as byte arrays.
// Paths are relative to the resources folder and use '/', e.g. "bitmaps/busy101.bmp".
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vantrel::resources {

// The bytes of the embedded file at path, or an empty span when there is none.
std::span<const std::uint8_t> Get(std::string_view path);

// The paths of all embedded files, sorted.
std::vector<std::string_view> List();

}  // namespace vantrel::resources
