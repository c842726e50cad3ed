/*
 * Decides whether a message is selected, by its shown date and by pieces of its sender and
 * recipient. Dates become minutes since 1970 in local standard time, so the age and day options
 * and the date of a message compare as plain numbers. Text is compared after folding on both
 * sides: the pieces once, when the filter is built, and the message's texts at each call.
 */
#include "message_filter.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "civil_date.h"
#include "utf8.h"

namespace vantrel::batch {

namespace {

constexpr LocalMinute kMinutesPerDay = 24 * 60;

// The whole of `text` as a number of digits only.
std::optional<std::int64_t> Digits(std::string_view text) {
  // Twelve digits fit the 64-bit value with room to spare, so a longer text is refused before it
  // is read.
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  // from_chars accepts a minus sign, and "-0" would pass the test for a negative value; this
  // refuses it.
  if (text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return value;
}

// Counts the days from the first of this month to the first of the next, so leap years come from
// the calendar functions: February 2024 gives 29. December runs on into January of the next year.
std::int64_t DaysInMonth(std::int64_t year, std::int64_t month) {
  const std::int64_t nextYear = month == 12 ? year + 1 : year;
  const std::int64_t nextMonth = month == 12 ? 1 : month + 1;
  return DaysFromCivil(nextYear, nextMonth, 1) - DaysFromCivil(year, month, 1);
}

// A valid calendar date: the month within the year and the day within the month.
std::optional<LocalMinute> MinuteOf(std::int64_t year, std::int64_t month, std::int64_t day,
                                    std::int64_t minuteOfDay) {
  // The month is tested first, because DaysInMonth needs one from 1 to 12.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  return DaysFromCivil(year, month, day) * kMinutesPerDay + minuteOfDay;
}

// Gives the small letter for a single capital and returns anything else unchanged. Each result
// stays below 0x800, so a two-byte letter is still two bytes after folding.
char32_t FoldedCodePoint(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;  // Latin-1, not the sign ×
  if (c == 0x178) return 0xFF;                               // Ÿ
  // Latin Extended-A pairs its capitals with the small letter after them, in two runs that
  // begin on an even and on an odd code point; the dotted and dotless I stay apart.
  const bool evenRun =
      (c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
  // In this run the capitals are odd: 0x139 becomes 0x13A, while 0x13A itself stays.
  const bool oddRun = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  if ((evenRun && c % 2 == 0) || (oddRun && c % 2 == 1)) return c + 1;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;  // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;                // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;                // Cyrillic Ѐ to Џ
  return c;
}

}  // namespace

std::optional<LocalMinute> ShownDateMinute(std::string_view shown) {
  // "dd/mm/yyyy   hh:mm", as NormaliseDate writes it for the years 1000 to 9999.
  if (shown.size() != 18 || shown[2] != '/' || shown[5] != '/' || shown.substr(10, 3) != "   " ||
      shown[15] != ':')
    return std::nullopt;
  // The length and the separators are checked above, so these fixed positions exist. Digits
  // refuses blanks and signs, which leaves only full two- and four-digit numbers.
  const auto day = Digits(shown.substr(0, 2));
  const auto month = Digits(shown.substr(3, 2));
  const auto year = Digits(shown.substr(6, 4));
  const auto hour = Digits(shown.substr(13, 2));
  const auto minute = Digits(shown.substr(16, 2));
  if (!day || !month || !year || !hour || !minute || *hour > 23 || *minute > 59)
    return std::nullopt;
  return MinuteOf(*year, *month, *day, *hour * 60 + *minute);
}

// The unit is cut off before the number is read: "3w" gives 3 and 'w', "10" gives 10 days, and "w"
// alone fails for lack of a number. The limit on the count keeps the sums in MomentBefore far from
// overflow.
std::optional<Age> ParseAge(std::string_view text) {
  Age age;
  if (!text.empty() && std::string_view("dwmy").find(text.back()) != std::string_view::npos) {
    age.unit = text.back();
    text.remove_suffix(1);
  }
  const auto count = Digits(text);
  if (!count || *count > 100000) return std::nullopt;
  age.count = *count;
  return age;
}

std::optional<LocalMinute> ParseDay(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto year = Digits(text.substr(0, 4));
  const auto month = Digits(text.substr(5, 2));
  const auto day = Digits(text.substr(8, 2));
  if (!year || !month || !day) return std::nullopt;
  return MinuteOf(*year, *month, *day, 0);
}

// Days and weeks are plain subtraction, "2w" being 14 times 1440 minutes. Months and years need
// the calendar, as their length varies; the time of day is split off first and added back at the
// end.
LocalMinute MomentBefore(LocalMinute now, Age age) {
  if (age.unit == 'd' || age.unit == 'w')
    return now - age.count * (age.unit == 'w' ? 7 : 1) * kMinutesPerDay;
  const std::int64_t days = FloorDiv(now, kMinutesPerDay);
  const LocalMinute minuteOfDay = now - days * kMinutesPerDay;
  const CivilDate date = CivilFromDays(days);
  // Months are counted from year 0, January being 0, so going back over a new year needs no
  // special case. For 31 March 2024 less one month, 24290 - 1 = 24289 gives year 2024 and month 2,
  // and the day becomes 29.
  const std::int64_t months =
      date.Year * 12 + (date.Month - 1) - age.count * (age.unit == 'y' ? 12 : 1);
  const std::int64_t year = FloorDiv(months, 12);
  const std::int64_t month = months - year * 12 + 1;
  const std::int64_t day = std::min(date.Day, DaysInMonth(year, month));
  return DaysFromCivil(year, month, day) * kMinutesPerDay + minuteOfDay;
}

std::string FoldCase(std::string_view utf8) {
  std::string folded;
  folded.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // Every capital that folds here is ASCII or a two-byte sequence.
    if (lead >= 0xC2 && lead <= 0xDF && i + 1 < utf8.size() &&
        (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      // Joins the five low bits of the first byte and the six of the second: C3 89 gives 0xC9,
      // which folds to 0xE9 and is written as C3 A9. Longer or broken sequences are copied byte by
      // byte below.
      const char32_t c = (char32_t{lead} & 0x1F) << 6 | (utf8[i + 1] & 0x3F);
      AppendUtf8(folded, FoldedCodePoint(c));
      i += 2;
      continue;
    }
    folded += lead < 0x80 ? static_cast<char>(FoldedCodePoint(lead)) : utf8[i];
    ++i;
  }
  return folded;
}

MessageFilter::MessageFilter(const BatchOptions& options)
    : datedBefore_(options.datedBefore),
      senderPiece_(FoldCase(options.senderPiece)),
      recipientPiece_(FoldCase(options.recipientPiece)) {}

// With a date limit, a message whose date cannot be read is left out. The limit itself is excluded
// too: with --before 2024-03-01, a message of 00:00 that day is not selected.
bool MessageFilter::Selects(const MessageTexts& message) const {
  if (datedBefore_) {
    const std::optional<LocalMinute> date = ShownDateMinute(message.date);
    if (!date || *date >= *datedBefore_) return false;
  }
  auto holds = [](std::string_view text, const std::string& piece) {
    // An empty piece means the option was not given and matches everything, even an empty text.
    return piece.empty() || FoldCase(text).find(piece) != std::string::npos;
  };
  return holds(message.sender, senderPiece_) && holds(message.recipient, recipientPiece_);
}

}  // namespace vantrel::batch
