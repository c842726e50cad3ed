// Random bytes and their base64 form for the decoder tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vantrel::testing {

// The generator is taken by reference and moves on, so successive calls with it give different
// bytes.
inline std::vector<std::uint8_t> RandomBytes(std::mt19937& random, std::size_t length) {
  // Drawn as int because the standard does not allow character-sized types for this distribution.
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> bytes(length);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(random));
  return bytes;
}

// Standard base64 with "=" padding, without line breaks.
inline std::string EncodeBase64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    // Up to three bytes are packed from the top of 24 bits, and absent ones stay zero. A lone "A"
    // (0x41) gives 0x410000, whose first two six-bit values are both 16, so the text is "QQ==".
    std::uint32_t bits = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (left > 1) bits |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (left > 2) bits |= bytes[i + 2];
    text += kAlphabet[(bits >> 18) & 63];
    text += kAlphabet[(bits >> 12) & 63];
    text += left > 1 ? kAlphabet[(bits >> 6) & 63] : '=';
    text += left > 2 ? kAlphabet[bits & 63] : '=';
  }
  return text;
}

}  // namespace vantrel::testing
