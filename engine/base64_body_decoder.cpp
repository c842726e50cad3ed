#include "base64_body_decoder.h"

#include <bit>
#include <cstring>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define VANTREL_BASE64_SSSE3 1
#endif

#include "base64_line.h"

namespace vantrel {

using namespace base64_detail;

namespace {

// Past the CRs and LFs at `p`: the line end after a line of whole groups, which the fast
// paths pass over at once.
const unsigned char* PastLineEnd(const unsigned char* p, const unsigned char* end) {
  while (p < end && (*p == '\r' || *p == '\n')) ++p;
  return p;
}

#ifdef VANTREL_BASE64_SSSE3
// A character is in the alphabet when the classes of its low and of its high half-byte
// share no bit: bit 0 "+ or /" (high 2), bit 1 digit (high 3), bit 2 "A-O or a-o" (high 4
// or 6), bit 3 "P-Z or p-z" (high 5 or 7), bit 4 for every other high half.
constexpr std::int8_t kLowClasses[16] = {0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                         0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A};
constexpr std::int8_t kHighClasses[16] = {0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                          0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10};
// A character's value is its code moved by the offset of its high half-byte; "/" shares
// its high half with "+" and takes the entry before it.
constexpr std::int8_t kOffsets[16] = {0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0};
// The three bytes of each group of four characters, in order; the last four are unused.
constexpr std::int8_t kGroupOrder[16] = {2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1};

__attribute__((target("ssse3"))) inline __m128i Table(const std::int8_t (&table)[16]) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(table));
}

// After a block whose first `characters` are in the alphabet: takes their whole groups, of
// which `out` already holds the bytes, and passes over a line end right after them. False
// where the decoding in blocks stops: no line end follows the whole groups.
inline bool TakeGroupsAndLineEnd(const unsigned char* in, std::size_t count, std::size_t characters,
                                 std::size_t& taken, std::uint8_t*& out) {
  const std::size_t wholeGroups = characters / 4;
  out += wholeGroups * 3;
  taken += wholeGroups * 4;
  const auto after = static_cast<std::size_t>(PastLineEnd(in + taken, in + count) - in);
  if (after == taken) return false;
  taken = after;
  return true;
}

// Sixteen characters of the alphabet at a time into twelve bytes, where the processor has
// SSSE3 (nearly every x86-64 one; checked once at run time). Returns the characters taken
// and moves `out` past the bytes stored. A block with anything outside the alphabet yields
// its whole groups before it; when a line end follows them, as it does after every line of
// whole groups, the line end is passed over and the blocks go on after it. Otherwise the
// decoding stops there, and the byte-wise decoding takes the rest as it takes every
// character.
__attribute__((target("ssse3"))) std::size_t DecodeCleanBlocks(const unsigned char* in,
                                                               std::size_t count,
                                                               std::uint8_t*& out) {
  const __m128i lowClasses = Table(kLowClasses);
  const __m128i highClasses = Table(kHighClasses);
  const __m128i offsets = Table(kOffsets);
  const __m128i halfByte = _mm_set1_epi8(0x0F);
  std::size_t taken = 0;
  while (taken + 16 <= count) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + taken));
    const __m128i high = _mm_and_si128(_mm_srli_epi32(v, 4), halfByte);
    const __m128i low = _mm_and_si128(v, halfByte);
    const __m128i clash =
        _mm_and_si128(_mm_shuffle_epi8(lowClasses, low), _mm_shuffle_epi8(highClasses, high));
    const int clean = _mm_movemask_epi8(_mm_cmpeq_epi8(clash, _mm_setzero_si128()));
    const __m128i slash = _mm_cmpeq_epi8(v, _mm_set1_epi8('/'));
    const __m128i values = _mm_add_epi8(v, _mm_shuffle_epi8(offsets, _mm_add_epi8(high, slash)));
    // Pairs of six bits into twelve, pairs of twelve into twenty-four, then the three bytes
    // of each group in order.
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    const __m128i bytes = _mm_shuffle_epi8(groups, Table(kGroupOrder));
    // All twelve bytes are stored even for a block that is not clean throughout: the room
    // for sixteen characters holds them, and only the whole groups before the first
    // character outside the alphabet count.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    const auto tail = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8)));
    std::memcpy(out + 8, &tail, 4);
    if (clean == 0xFFFF) {
      out += 12;
      taken += 16;
      continue;
    }
    const auto characters = static_cast<std::size_t>(std::countr_one(static_cast<unsigned>(clean)));
    if (!TakeGroupsAndLineEnd(in, count, characters, taken, out)) return taken;
  }
  return taken;
}

// The same, thirty-two characters at a time into twenty-four bytes, where the processor has
// AVX2: each half of the register is one block of sixteen, decoded as above.
__attribute__((target("avx2"))) std::size_t DecodeCleanBlocksAvx2(const unsigned char* in,
                                                                  std::size_t count,
                                                                  std::uint8_t*& out) {
  const __m256i lowClasses = _mm256_broadcastsi128_si256(Table(kLowClasses));
  const __m256i highClasses = _mm256_broadcastsi128_si256(Table(kHighClasses));
  const __m256i offsets = _mm256_broadcastsi128_si256(Table(kOffsets));
  const __m256i order = _mm256_broadcastsi128_si256(Table(kGroupOrder));
  const __m256i halfByte = _mm256_set1_epi8(0x0F);
  std::size_t taken = 0;
  while (taken + 32 <= count) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + taken));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(v, 4), halfByte);
    const __m256i low = _mm256_and_si256(v, halfByte);
    const __m256i clash = _mm256_and_si256(_mm256_shuffle_epi8(lowClasses, low),
                                           _mm256_shuffle_epi8(highClasses, high));
    const auto clean = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(clash, _mm256_setzero_si256())));
    const __m256i slash = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('/'));
    const __m256i values =
        _mm256_add_epi8(v, _mm256_shuffle_epi8(offsets, _mm256_add_epi8(high, slash)));
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m256i bytes = _mm256_shuffle_epi8(groups, order);
    // Twelve bytes from each half; the first store's last four are overwritten by the second.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
    const __m128i upper = _mm256_extracti128_si256(bytes, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), upper);
    const auto tail = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(upper, 8)));
    std::memcpy(out + 20, &tail, 4);
    if (clean == 0xFFFFFFFFu) {
      out += 24;
      taken += 32;
      continue;
    }
    const auto characters = static_cast<std::size_t>(std::countr_one(clean));
    if (!TakeGroupsAndLineEnd(in, count, characters, taken, out)) return taken;
  }
  return taken;
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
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
      if (HasAvx2()) in += DecodeCleanBlocksAvx2(in, static_cast<std::size_t>(end - in), out);
      if (HasSsse3()) in += DecodeCleanBlocks(in, static_cast<std::size_t>(end - in), out);
#endif
      while (end - in >= 4) {
        const std::uint32_t group = CleanGroupBits(in);
        if (group >= kNotClean) break;
        StoreGroup(group, out);
        out += 3;
        in += 4;
      }
      // The line end after whole groups, where a body of many lines leaves the fast path
      // once per line, is passed over here at once; the fast path goes on after it.
      if (const unsigned char* after = PastLineEnd(in, end); after != in) {
        in = after;
        continue;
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
