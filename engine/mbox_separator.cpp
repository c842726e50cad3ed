#include "mbox_separator.h"

#include <array>
#include <cstddef>

#include "ascii_text.h"

namespace vantrel {

namespace {

// Enough words for a sender of a few quoted words and the longest date form.
constexpr std::size_t kMaxWords = 16;

struct Words {
  std::array<std::string_view, kMaxWords> items;
  std::size_t count = 0;
};

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

Words SplitWords(std::string_view text) {
  Words words;
  std::size_t i = 0;
  while (i < text.size() && words.count < kMaxWords) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !IsSpace(text[i])) ++i;
    if (i > start) words.items[words.count++] = text.substr(start, i - start);
  }
  return words;
}

bool IsOneOf(std::string_view word, std::string_view names) {
  if (word.size() != 3) return false;
  for (std::size_t at = 0; at + 3 <= names.size(); at += 3) {
    if (EqualsIgnoringAsciiCase(word, names.substr(at, 3))) return true;
  }
  return false;
}

bool IsDigits(std::string_view word, std::size_t minLength, std::size_t maxLength) {
  if (word.size() < minLength || word.size() > maxLength) return false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// 7:05, 07:05:09
bool IsTime(std::string_view word) {
  const std::size_t colon = word.find(':');
  if (colon == std::string_view::npos || !IsDigits(word.substr(0, colon), 1, 2)) return false;
  const std::string_view rest = word.substr(colon + 1);
  const std::size_t second = rest.find(':');
  if (second == std::string_view::npos) return IsDigits(rest, 2, 2);
  return IsDigits(rest.substr(0, second), 2, 2) && IsDigits(rest.substr(second + 1), 2, 2);
}

bool IsYear(std::string_view word) {
  return IsDigits(word, 4, 4) || IsDigits(word, 2, 2);
}

// +0000, -0330, GMT, CEST
bool IsZone(std::string_view word) {
  if (word.size() == 5 && (word[0] == '+' || word[0] == '-')) return IsDigits(word.substr(1), 4, 4);
  if (word.size() < 1 || word.size() > 5) return false;
  for (char c : word) {
    if (AsciiLower(c) < 'a' || AsciiLower(c) > 'z') return false;
  }
  return true;
}

// Words i to i + 4 exist.
bool DateAt(const Words& words, std::size_t i) {
  const auto& w = words.items;
  if (!IsOneOf(w[i], "MonTueWedThuFriSatSun")) return false;
  if (!IsOneOf(w[i + 1], "JanFebMarAprMayJunJulAugSepOctNovDec")) return false;
  if (!IsDigits(w[i + 2], 1, 2) || !IsTime(w[i + 3])) return false;
  if (IsYear(w[i + 4])) return true;
  return i + 5 < words.count && IsZone(w[i + 4]) && IsYear(w[i + 5]);
}

}  // namespace

bool IsMessageSeparator(std::string_view line) {
  constexpr std::string_view kFrom = "from ";
  if (line.size() < kFrom.size()) return false;
  // Most lines are told apart by their first character.
  if (AsciiLower(line[0]) != 'f' || !EqualsIgnoringAsciiCase(line.substr(0, kFrom.size()), kFrom))
    return false;
  const Words words = SplitWords(line.substr(kFrom.size()));
  // The first word is the sender (perhaps "-"); a quoted sender may take several.
  for (std::size_t i = 1; i + 5 <= words.count; ++i) {
    if (DateAt(words, i)) return true;
  }
  return false;
}

}  // namespace vantrel
