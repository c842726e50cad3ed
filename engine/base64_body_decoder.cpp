#include "base64_body_decoder.h"

#include <cstring>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define VANTREL_BASE64_SSSE3 1
#endif

#include "base64_line.h"

namespace vantrel {

using namespace base64_detail;

namespace {

#ifdef VANTREL_BASE64_SSSE3
// Sixteen characters of the alphabet at a time into twelve bytes, where the processor has
// SSSE3 (nearly every x86-64 one; checked once at run time). Returns the characters taken:
// a multiple of 16, stopping before the first block with anything outside the alphabet,
// which the byte-wise decoding then takes as it takes every character.
__attribute__((target("ssse3"))) std::size_t DecodeCleanBlocks(const unsigned char* in,
                                                               std::size_t count,
                                                               std::uint8_t* out) {
  auto between = [](__m128i v, char low, char high) {
    return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low - 1))),
                         _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(high + 1))));
  };
  std::size_t taken = 0;
  for (; taken + 16 <= count; taken += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + taken));
    const __m128i upper = between(v, 'A', 'Z');
    const __m128i lower = between(v, 'a', 'z');
    const __m128i digit = between(v, '0', '9');
    const __m128i plus = _mm_cmpeq_epi8(v, _mm_set1_epi8('+'));
    const __m128i slash = _mm_cmpeq_epi8(v, _mm_set1_epi8('/'));
    const __m128i valid =
        _mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, _mm_or_si128(plus, slash)));
    if (_mm_movemask_epi8(valid) != 0xFFFF) break;
    // Each character's value: its code moved by the offset of its range.
    __m128i offset = _mm_and_si128(upper, _mm_set1_epi8(-65));
    offset = _mm_or_si128(offset, _mm_and_si128(lower, _mm_set1_epi8(-71)));
    offset = _mm_or_si128(offset, _mm_and_si128(digit, _mm_set1_epi8(4)));
    offset = _mm_or_si128(offset, _mm_and_si128(plus, _mm_set1_epi8(19)));
    offset = _mm_or_si128(offset, _mm_and_si128(slash, _mm_set1_epi8(16)));
    const __m128i values = _mm_add_epi8(v, offset);
    // Pairs of six bits into twelve, pairs of twelve into twenty-four, then the three bytes
    // of each group in order.
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    const __m128i bytes = _mm_shuffle_epi8(
        groups, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8)));
    std::memcpy(out + 8, &high, 4);
    out += 12;
  }
  return taken;
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

}  // namespace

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
#ifdef VANTREL_BASE64_SSSE3
      if (HasSsse3()) {
        const std::size_t taken = DecodeCleanBlocks(in, static_cast<std::size_t>(end - in), out);
        in += taken;
        out += taken / 4 * 3;
      }
#endif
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
