// Little- and big-endian field reads from an embedded file, bounds-checked by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vantrel::testing {

inline std::uint32_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | b[at + 1] << 8;
}
inline std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return Le16(b, at) | Le16(b, at + 2) << 16;
}
inline std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

}  // namespace vantrel::testing
