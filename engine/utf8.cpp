/*
 * Encodes code points as UTF-8 and makes doubtful byte strings fit to show. ScanUtf8Sequence
 * judges one sequence at a time, ReplaceIllFormedUtf8 walks a whole text with it, and RepairUtf8
 * plugs in the replacement character. MaskControlCharacters expects well-formed input, so bytes of
 * unknown origin need repairing first.
 */
#include "utf8.h"

namespace vantrel {

// The code point is not checked, so surrogates and values above U+10FFFF are the caller's to
// exclude. U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

Utf8Sequence ScanUtf8Sequence(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {1, true};
  std::size_t length = 0;
  // The second byte's range is narrower after some leads: no overlong forms, no surrogates,
  // nothing above U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // Leads C0 and C1 could only begin overlong forms; like stray continuation bytes they end as
  // ill-formed stretches of one byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size()) return {i, false};
    const auto next = static_cast<unsigned char>(text[i]);
    // The offending byte is left out of the length, so in E2 41 only E2 is replaced and the "A"
    // survives.
    if (next < low || next > high) return {i, false};
    // The narrowed range holds for the second byte only.
    low = 0x80;
    high = 0xBF;
  }
  return {length, true};
}

std::string ReplaceIllFormedUtf8(std::string_view bytes, IllFormedUtf8Replacer replace) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const Utf8Sequence sequence = ScanUtf8Sequence(bytes);
    const std::string_view stretch = bytes.substr(0, sequence.Length);
    if (sequence.WellFormed) {
      out.append(stretch);
    } else {
      replace(out, stretch);
    }
    // The length is at least one, so the loop always ends.
    bytes.remove_prefix(sequence.Length);
  }
  return out;
}

std::string RepairUtf8(std::string_view bytes) {
  return ReplaceIllFormedUtf8(
      bytes, [](std::string& out, std::string_view) { out.append(kReplacementCharacter); });
}

void MaskControlCharacters(std::string& text) {
  std::size_t kept = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // A C1 control is C2 followed by 80 to 9F; both bytes become a single "_", so "a", C2 85, "b"
    // shrinks to "a_b".
    const bool c1 =
        byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F || c1) {
      // Writing in place is possible because `kept` never runs ahead of `at`.
      text[kept++] = '_';
      if (c1) ++at;
    } else {
      text[kept++] = text[at];
    }
  }
  text.resize(kept);
}

}  // namespace vantrel
