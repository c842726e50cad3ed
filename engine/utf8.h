// UTF-8 building blocks of the charset conversions and the header decoders.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

void AppendUtf8(std::string& out, char32_t codePoint);

// The sequence at the start of non-empty `text`: its length and whether it is well-formed
// UTF-8. An ill-formed sequence is as long as its maximal subpart (the longest start of a
// well-formed sequence, at least one byte), so that each ill-formed stretch gives one U+FFFD
// exactly where other decoders put theirs.
struct Utf8Sequence {
  std::size_t Length;
  bool WellFormed;
};
Utf8Sequence ScanUtf8Sequence(std::string_view text);

// `bytes` with every well-formed sequence kept and every ill-formed stretch (maximal
// subpart) handed to `replace`, which appends what stands for it.
using IllFormedUtf8Replacer = void (*)(std::string& out, std::string_view illFormed);
std::string ReplaceIllFormedUtf8(std::string_view bytes, IllFormedUtf8Replacer replace);

// `bytes` with every ill-formed sequence replaced by U+FFFD.
std::string RepairUtf8(std::string_view bytes);

// In well-formed UTF-8 text, every C0 control except tab, DEL and every C1 control become
// "_", so that no decoded text can carry a line end or a terminal escape.
void MaskControlCharacters(std::string& text);

}  // namespace vantrel
