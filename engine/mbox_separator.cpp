/*
 * Decides whether a line of a mail file starts a message. Both entry points test for "From "
 * first, so other lines cost little, then split the remainder into words that are views into the
 * caller's line. A file's first line needs just one word after the prefix, while a later separator
 * must carry a date, either in asctime order after the sender or in another order after a lone
 * "-". The checks look at the shape of words and not at ranges, so "99:99" passes as a time.
 */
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

// Line ends count as space, so the last word comes out without its CR LF. Words past the sixteenth
// are dropped, which keeps the array in bounds and means a date that far along is not seen.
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
  // Steps by whole names, so that "anF" does not match across "JanFeb".
  for (std::size_t at = 0; at + 3 <= names.size(); at += 3) {
    if (EqualsIgnoringAsciiCase(word, names.substr(at, 3))) return true;
  }
  return false;
}

// An empty word fails whenever minLength is at least 1.
bool IsDigits(std::string_view word, std::size_t minLength, std::size_t maxLength) {
  if (word.size() < minLength || word.size() > maxLength) return false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// 7:05, 07:05:09
bool IsTime(std::string_view word) {
  // "07:05:09" splits into "07" and "05:09", and the second colon then gives "05" and "09".
  const std::size_t colon = word.find(':');
  if (colon == std::string_view::npos || !IsDigits(word.substr(0, colon), 1, 2)) return false;
  const std::string_view rest = word.substr(colon + 1);
  const std::size_t second = rest.find(':');
  if (second == std::string_view::npos) return IsDigits(rest, 2, 2);
  return IsDigits(rest.substr(0, second), 2, 2) && IsDigits(rest.substr(second + 1), 2, 2);
}

bool IsMonthName(std::string_view word) {
  return IsOneOf(word, "JanFebMarAprMayJunJulAugSepOctNovDec");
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
  if (!IsMonthName(w[i + 1])) return false;
  if (!IsDigits(w[i + 2], 1, 2) || !IsTime(w[i + 3])) return false;
  if (IsYear(w[i + 4])) return true;
  // For "Mon Oct 02 15:57:07 +0000 2023" the fifth word is the zone and the year is the sixth,
  // which the caller has not promised exists. A zone after the year is never looked at.
  return i + 5 < words.count && IsZone(w[i + 4]) && IsYear(w[i + 5]);
}

// 2016-01-24, 24.01.2016, 1/24/2016
bool IsNumericDate(std::string_view word) {
  std::size_t digits = 0;
  std::size_t marks = 0;
  for (char c : word) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '-' || c == '.' || c == '/') {
      ++marks;
    } else {
      return false;
    }
  }
  // The shortest form that passes is like "1/2/16", with four digits.
  return marks == 2 && digits >= 4;
}

// "From - " and nothing but a date with a time of day, its day, month and year in another
// order than asctime's: "From - Sun 24 Jan 2016 21:57:32", "From - 2016-01-24 21:57:32".
bool IsDashSeparatorWithOtherDate(const Words& words) {
  // "- 2016-01-24 21:57:32" makes three words; "- Sun 24 Jan 2016 21:57:32 +0100" makes seven.
  if (words.count < 3 || words.count > 7 || words.items[0] != "-") return false;
  bool time = false;
  bool date = false;
  for (std::size_t i = 1; i < words.count; ++i) {
    std::string_view word = words.items[i];
    if (word.size() == 4 && word.back() == ',') word.remove_suffix(1);  // "Sun,"
    if (IsTime(word)) {
      time = true;
    } else if (IsMonthName(word) || IsNumericDate(word)) {
      date = true;
    } else if (!IsOneOf(word, "MonTueWedThuFriSatSun") && !IsDigits(word, 1, 4) &&
               !(word.size() == 5 && (word[0] == '+' || word[0] == '-') && IsZone(word))) {
      return false;
    }
  }
  // Numbers and weekdays are allowed but prove nothing, so "- 24 2016 21:57:32" is refused for
  // want of a month.
  return time && date;
}

constexpr std::string_view kFrom = "From ";

bool BeginsWithFrom(std::string_view line) {
  // Most lines are told apart by their first character.
  return line.size() >= kFrom.size() && line[0] == 'F' && line.substr(0, kFrom.size()) == kFrom;
}

}  // namespace

bool OpensMailFile(std::string_view line) {
  return BeginsWithFrom(line) && SplitWords(line.substr(kFrom.size())).count > 0;
}

bool IsMessageSeparator(std::string_view line) {
  if (!BeginsWithFrom(line)) return false;
  const Words words = SplitWords(line.substr(kFrom.size()));
  // The first word is the sender (perhaps "-"); a quoted sender may take several.
  for (std::size_t i = 1; i + 5 <= words.count; ++i) {
    if (DateAt(words, i)) return true;
  }
  // Reached when no asctime date was found at any position after the first word.
  return IsDashSeparatorWithOtherDate(words);
}

}  // namespace vantrel
