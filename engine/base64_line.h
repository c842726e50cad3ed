// The base64 decoder of single lines and of encoded-word groups.
#pragma once

#include <cstdint>
#include <vector>

namespace vantrel {

// Decodes the first `count` characters of `text` in whole groups of four and appends the
// bytes to `out`; returns the number of bytes produced. An "=" or a LF stops the decoding
// of the whole text; a character outside the alphabet counts with the value 128.
std::int32_t DecodeBase64Line(const char* text, std::int32_t count, std::vector<std::uint8_t>& out);
// The same into a caller's area of at least count / 4 * 3 bytes.
std::int32_t DecodeBase64Line(const char* text, std::int32_t count, std::uint8_t* out);

}  // namespace vantrel
