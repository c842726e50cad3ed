#include "base64_line.h"

#include <cstddef>

namespace vantrel {
namespace {

using namespace base64_detail;

// A group with a character outside the alphabet, an "=" or a LF. Returns the number of
// bytes stored and sets `stop` when the decoding of the whole text ends here.
std::int32_t DecodeUncleanGroup(const unsigned char* group, std::uint8_t* out, bool& stop) {
  std::uint32_t s[4] = {0, 0, 0, 0};
  int taken = 0;
  for (; taken < 4; ++taken) {
    const unsigned char c = group[taken];
    if (c == '=' || c == '\n') {
      stop = true;
      break;
    }
    s[taken] = kValues[c];
  }
  // Values of 128 overflow their six bits; the mod-256 of each byte is the cast.
  const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(s[0] * 4 + s[1] / 16),
                                 static_cast<std::uint8_t>(s[1] * 16 + s[2] / 4),
                                 static_cast<std::uint8_t>(s[2] * 64 + s[3])};
  const std::int32_t produced = taken >= 2 ? taken - 1 : 0;
  for (std::int32_t i = 0; i < produced; ++i) out[i] = bytes[i];
  return produced;
}

}  // namespace

std::int32_t DecodeBase64Line(const char* text, std::int32_t count, std::uint8_t* out) {
  if (count < 4) return 0;
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  const std::uint8_t* const start = out;
  const unsigned char* const lastGroup = in + (count / 4 - 1) * 4;
  for (const unsigned char* group = in; group <= lastGroup; group += 4) {
    const std::uint32_t bits = CleanGroupBits(group);
    if (bits < kNotClean) {
      StoreGroup(bits, out);
      out += 3;
      continue;
    }
    bool stop = false;
    out += DecodeUncleanGroup(group, out, stop);
    if (stop) break;
  }
  return static_cast<std::int32_t>(out - start);
}

std::int32_t DecodeBase64Line(const char* text, std::int32_t count,
                              std::vector<std::uint8_t>& out) {
  if (count < 4) return 0;
  const std::size_t oldSize = out.size();
  out.resize(oldSize + static_cast<std::size_t>(count / 4) * 3);
  const std::int32_t produced = DecodeBase64Line(text, count, out.data() + oldSize);
  out.resize(oldSize + static_cast<std::size_t>(produced));
  return produced;
}

}  // namespace vantrel
