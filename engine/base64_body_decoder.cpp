#include "base64_body_decoder.h"

#include "base64_line.h"

namespace vantrel {

using namespace base64_detail;

void Base64BodyDecoder::Reset() {
  bits_ = 0;
  carried_ = 0;
  ended_ = false;
}

std::size_t Base64BodyDecoder::DecodeLine(const char* text, std::size_t count, std::uint8_t* out) {
  if (ended_) return 0;
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* const end = in + count;
  std::uint8_t* const start = out;
  while (in < end) {
    // Fast path while no characters are carried: whole clean groups at once.
    if (carried_ == 0) {
      while (end - in >= 4) {
        const std::uint32_t group = CleanGroupBits(in);
        if (group >= kNotClean) break;
        StoreGroup(group, out);
        out += 3;
        in += 4;
      }
      if (in == end) break;
    }
    const unsigned char c = *in++;
    const std::uint8_t value = kValues[c];
    if (value < 64) {
      bits_ = (bits_ << 6) | value;
      if (++carried_ == 4) {
        StoreGroup(bits_, out);
        out += 3;
        bits_ = 0;
        carried_ = 0;
      }
    } else if (c == '=') {
      out += StoreCarried(out);
      break;
    }
  }
  return static_cast<std::size_t>(out - start);
}

std::size_t Base64BodyDecoder::Finish(std::uint8_t* out) {
  if (ended_) return 0;
  return StoreCarried(out);
}

// The bytes of an incomplete group at the end of the data: 2 characters hold one byte and
// 3 hold two; the bits left over are padding.
std::size_t Base64BodyDecoder::StoreCarried(std::uint8_t* out) {
  std::size_t stored = 0;
  if (carried_ == 2) {
    out[0] = static_cast<std::uint8_t>(bits_ >> 4);
    stored = 1;
  } else if (carried_ == 3) {
    out[0] = static_cast<std::uint8_t>(bits_ >> 10);
    out[1] = static_cast<std::uint8_t>(bits_ >> 2);
    stored = 2;
  }
  bits_ = 0;
  carried_ = 0;
  ended_ = true;
  return stored;
}

}  // namespace vantrel
