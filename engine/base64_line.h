// The base64 decoder of single lines and of encoded-word groups.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vantrel {

// Decodes the first `count` characters of `text` in whole groups of four and appends the
// bytes to `out`; returns the number of bytes produced. Characters after the last whole
// group are ignored. An "=" or a LF stops the decoding of the whole text (the group it is
// in keeps the values read before it). A character outside the alphabet is not skipped: it
// takes its place in the group with the value 128.
std::int32_t DecodeBase64Line(const char* text, std::int32_t count, std::vector<std::uint8_t>& out);
// The same into a caller's area of at least count / 4 * 3 bytes.
std::int32_t DecodeBase64Line(const char* text, std::int32_t count, std::uint8_t* out);

namespace base64_detail {

inline constexpr std::uint8_t kOutsideAlphabet = 128;

constexpr std::array<std::uint8_t, 256> MakeValueTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = kOutsideAlphabet;
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::uint8_t value = 0; value < 64; ++value) {
    table[static_cast<unsigned char>(kAlphabet[value])] = value;
  }
  return table;
}

// The six-bit value of each byte, 128 for every byte outside the alphabet.
inline constexpr std::array<std::uint8_t, 256> kValues = MakeValueTable();

// The fast path of both decoders: each byte's value already shifted to its place in a
// 24-bit group, one table per position. A byte outside the alphabet sets bit 24, so OR-ing
// the four entries of a group tells in one comparison whether the group is clean.
inline constexpr std::uint32_t kNotClean = 1u << 24;

constexpr std::array<std::uint32_t, 256> MakeShiftedTable(int shift) {
  std::array<std::uint32_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = kValues[c] < 64 ? static_cast<std::uint32_t>(kValues[c]) << shift : kNotClean;
  }
  return table;
}

inline constexpr std::array<std::uint32_t, 256> kShifted0 = MakeShiftedTable(18);
inline constexpr std::array<std::uint32_t, 256> kShifted1 = MakeShiftedTable(12);
inline constexpr std::array<std::uint32_t, 256> kShifted2 = MakeShiftedTable(6);
inline constexpr std::array<std::uint32_t, 256> kShifted3 = MakeShiftedTable(0);

// The 24 bits of four characters, or a value with kNotClean set.
inline std::uint32_t CleanGroupBits(const unsigned char* group) {
  return kShifted0[group[0]] | kShifted1[group[1]] | kShifted2[group[2]] | kShifted3[group[3]];
}

inline void StoreGroup(std::uint32_t bits, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(bits >> 16);
  out[1] = static_cast<std::uint8_t>(bits >> 8);
  out[2] = static_cast<std::uint8_t>(bits);
}

}  // namespace base64_detail
}  // namespace vantrel
