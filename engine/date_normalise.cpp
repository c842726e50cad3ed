#include "date_normalise.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <limits>

#include "civil_date.h"
#include "header_kind.h"

namespace vantrel {
namespace {

constexpr std::size_t kHeaderNameLength = 5;  // "Date:"

struct ZoneEntry {
  std::string_view Abbreviation;
  std::int32_t Hours;
  std::int32_t Minutes;
};

// Military letters, then the usual names; "IST" is Irish Summer Time here, "WST" is +8.
constexpr std::array<ZoneEntry, 75> kZones{{
    {"A", 1, 0},      {"ACDT", 10, 30}, {"ACST", 9, 30},  {"ADT", -3, 0}, {"AEDT", 11, 0},
    {"AEST", 10, 0},  {"AKDT", -8, 0},  {"AKST", -9, 0},  {"AST", -4, 0}, {"AWST", 8, 0},
    {"B", 2, 0},      {"BST", 1, 0},    {"C", 3, 0},      {"CDT", -5, 0}, {"CEST", 2, 0},
    {"CET", 1, 0},    {"CST", -6, 0},   {"CXT", 7, 0},    {"D", 4, 0},    {"E", 5, 0},
    {"EDT", -4, 0},   {"EEST", 3, 0},   {"EET", 2, 0},    {"EST", -5, 0}, {"F", 6, 0},
    {"G", 7, 0},      {"GMT", 0, 0},    {"H", 8, 0},      {"HAA", -3, 0}, {"HAC", -5, 0},
    {"HADT", -9, 0},  {"HAE", -4, 0},   {"HAP", -7, 0},   {"HAR", -6, 0}, {"HAST", -10, 0},
    {"HAT", -2, -30}, {"HAY", -8, 0},   {"HNA", -4, 0},   {"HNC", -6, 0}, {"HNE", -5, 0},
    {"HNP", -8, 0},   {"HNR", -7, 0},   {"HNT", -3, -30}, {"HNY", -9, 0}, {"I", 9, 0},
    {"IST", 1, 0},    {"K", 10, 0},     {"L", 11, 0},     {"M", 12, 0},   {"MDT", -6, 0},
    {"MESZ", 2, 0},   {"MEZ", 1, 0},    {"MST", -7, 0},   {"N", -1, 0},   {"NDT", -2, -30},
    {"NFT", 11, 30},  {"NST", -3, -30}, {"O", -2, 0},     {"P", -3, 0},   {"PDT", -7, 0},
    {"PST", -8, 0},   {"Q", -4, 0},     {"R", -5, 0},     {"S", -6, 0},   {"T", -7, 0},
    {"U", -8, 0},     {"UTC", 0, 0},    {"V", -9, 0},     {"W", -10, 0},  {"WEST", 1, 0},
    {"WET", 0, 0},    {"WST", 8, 0},    {"X", -11, 0},    {"Y", -12, 0},  {"Z", 0, 0},
}};

constexpr std::array<std::string_view, 12> kMonthNames{"jan", "feb", "mar", "apr", "may", "jun",
                                                       "jul", "aug", "sep", "oct", "nov", "dec"};

constexpr std::int64_t kMinutesPerDay = 24 * 60;

constexpr bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool IsCSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
// Reads a number as atoi does (leading white space, one sign, digits up to the first other
// character, no digits give 0), held to the 32-bit range instead of overflowing.
std::int64_t ReadNumber(std::string_view token) {
  std::size_t i = 0;
  while (i < token.size() && IsCSpace(token[i])) ++i;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
    if (value <= kLimit) value = value * 10 + (token[i] - '0');
  }
  if (value > kLimit) value = kLimit;
  return negative ? -value : value;
}

// Left-to-right tokens of the date text; every scan stops at the end of the text.
class DateScanner {
 public:
  explicit DateScanner(std::string_view text) : text_(text) {}

  bool AtLetter() const { return pos_ < text_.size() && IsAsciiLetter(text_[pos_]); }
  bool AtBlank() const { return pos_ < text_.size() && text_[pos_] == ' '; }

  void SkipBlanks() {
    while (AtBlank()) ++pos_;
  }
  // The characters up to (not including) the next `stop` or, when given, `orStop`.
  std::string_view Until(char stop, char orStop = '\0') {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != stop &&
           (orStop == '\0' || text_[pos_] != orStop)) {
      ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }
  // Passes over `c` when it is the next character.
  bool Pass(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  std::string_view Rest() const { return text_.substr(pos_); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::string_view WithoutLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// 1 to 12, or 0 for a token that is no month name.
int MonthNumber(std::string_view token) {
  if (token.size() != 3) return 0;
  const char lower[3] = {AsciiLower(token[0]), AsciiLower(token[1]), AsciiLower(token[2])};
  for (std::size_t i = 0; i < kMonthNames.size(); ++i) {
    if (kMonthNames[i] == std::string_view(lower, 3)) return static_cast<int>(i) + 1;
  }
  return 0;
}

struct ZoneOffset {
  std::int64_t Hours = 0;
  std::int64_t Minutes = 0;
};

ZoneOffset ReadZone(std::string_view zone) {
  ZoneOffset offset;
  if (zone.empty()) return offset;
  if (IsAsciiLetter(zone[0])) {
    for (const ZoneEntry& entry : kZones) {
      if (entry.Abbreviation == zone) return {entry.Hours, entry.Minutes};
    }
    return offset;
  }
  // The first character is the sign's place whatever it holds: +hhmm, -hhmm.
  offset.Hours = ReadNumber(zone.substr(1, 2));
  offset.Minutes = zone.size() > 3 ? ReadNumber(zone.substr(3, 2)) : 0;
  if (zone[0] == '-') offset = {-offset.Hours, -offset.Minutes};
  return offset;
}

}  // namespace

std::string NormaliseDate(std::string_view dateLine, std::int32_t utcOffsetHours,
                          std::int32_t utcOffsetMinutes) {
  DateScanner scan(dateLine.substr(std::min(dateLine.size(), kHeaderNameLength)));
  scan.SkipBlanks();
  const std::string_view dateText = WithoutLineEnd(scan.Rest());
  if (scan.AtLetter()) {
    scan.Until(' ');  // the day name, "Mon," and the like, is not used
    scan.SkipBlanks();
  }
  const std::string_view dayToken = scan.Until(' ');
  scan.SkipBlanks();
  const std::string_view monthToken = scan.Until(' ');
  scan.SkipBlanks();
  const std::string_view yearToken = scan.Until(' ');
  scan.SkipBlanks();
  const std::string_view hourToken = scan.Until(':');
  scan.Pass(':');
  // The minutes end at a blank too, so that a time without seconds keeps its zone.
  const std::string_view minuteToken = scan.Until(':', ' ');
  if (scan.Pass(':')) scan.Until(' ');  // the seconds are not used
  scan.SkipBlanks();
  const std::string_view zoneToken = WithoutLineEnd(scan.Rest());

  const int month = MonthNumber(monthToken);
  if (month == 0) return std::string(dateText);

  const ZoneOffset zone = ReadZone(zoneToken);
  const std::int64_t shiftMinutes =
      (utcOffsetHours - zone.Hours) * 60 + (utcOffsetMinutes - zone.Minutes);
  const std::int64_t minuteOfDay =
      ReadNumber(hourToken) * 60 + ReadNumber(minuteToken) + shiftMinutes;
  const std::int64_t dayCarry = FloorDiv(minuteOfDay, kMinutesPerDay);
  const std::int64_t localMinute = minuteOfDay - dayCarry * kMinutesPerDay;
  const CivilDate date = CivilFromDays(DaysFromCivil(ReadNumber(yearToken), month, 1) +
                                       ReadNumber(dayToken) - 1 + dayCarry);

  char text[128];  // room for five 64-bit numbers
  std::snprintf(text, sizeof text, "%.2lld/%.2lld/%4lld   %.2lld:%.2lld",
                static_cast<long long>(date.Day), static_cast<long long>(date.Month),
                static_cast<long long>(date.Year), static_cast<long long>(localMinute / 60),
                static_cast<long long>(localMinute % 60));
  return text;
}

}  // namespace vantrel
