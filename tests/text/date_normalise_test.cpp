/*
 * Tests NormaliseDate, which reads a Date header line plus a local offset in hours and minutes and
 * returns the local date and time as text. Fixed rows pin down single cases, from zone names and
 * month ends to lines without a readable date, whose text comes back unconverted. A second test
 * feeds numbers at and beyond the 32-bit limit. The last test builds random valid dates and
 * computes the expected text through UtcSeconds and UtcFields, so its answers rest on the C
 * library's calendar and not on the code under test.
 */
#include "date_normalise.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <string_view>

#include "named_rows.h"

namespace vantrel {
namespace {

// The C library's UTC conversions under their POSIX and Windows names.
std::time_t UtcSeconds(std::tm& fields) {
#ifdef _WIN32
  // Either call also writes the normalised date back into fields, which is why the parameter is a
  // non-const reference; the random test needs this to find a month's last day.
  return _mkgmtime(&fields);
#else
  return timegm(&fields);
#endif
}

std::tm UtcFields(std::time_t seconds) {
  std::tm fields{};
#ifdef _WIN32
  // The Windows call takes the destination first, the reverse of gmtime_r.
  gmtime_s(&fields, &seconds);
#else
  gmtime_r(&seconds, &fields);
#endif
  return fields;
}

struct DateRow {
  const char* name;
  std::string_view line;
  // Hours and minutes together form the local offset and carry the same sign: -3 and -30 mean
  // three and a half hours west, so 10:00 +0530 is 04:30 UTC and 01:00 local.
  std::int32_t hours;
  std::int32_t minutes;
  // The year is padded with blanks to four places and taken as written, so "04" gives "   4" and
  // not 2004. Seconds are dropped, not rounded.
  std::string_view expected;
};

// Each conversion goes through UTC. In the first row 23:30 -0500 is 04:30 UTC on the 13th, and one
// hour east makes it 05:30. The February rows cover the century rule: 2000 has a 29th, 1900 has
// none.
const DateRow kDateRows[] = {
    {"WestOfUtcIntoTheNextDay", "Date: Mon, 12 Jan 2004 23:30:00 -0500\n", 1, 0,
     "13/01/2004   05:30"},
    {"WithoutADayName", "Date: 12 Jan 2004 10:15:00 +0100\n", 1, 0, "12/01/2004   10:15"},
    {"GmtIntoTheNewYear", "DATE: Wed, 31 Dec 2003 23:00:00 GMT\n", 1, 0, "01/01/2004   00:00"},
    {"BackIntoTheOldYear", "Date: Thu, 1 Jan 2004 00:10:00 +0100\n", 0, 0, "31/12/2003   23:10"},
    {"BackToTheLeapDay", "Date: Mon, 1 Mar 2004 00:30:00 +0100\n", 0, 0, "29/02/2004   23:30"},
    {"BackToTheLeapDayOf2000", "Date: Wed, 1 Mar 2000 00:30:00 +0100\n", 0, 0,
     "29/02/2000   23:30"},
    {"BackToTheEndOfFebruary2001", "Date: Thu, 1 Mar 2001 00:30:00 +0100\n", 0, 0,
     "28/02/2001   23:30"},
    {"BackToTheEndOfFebruary1900", "Date: Mon, 1 Mar 1900 00:30:00 +0100\n", 0, 0,
     "28/02/1900   23:30"},
    {"Utc", "Date: Sun, 25 Apr 2004 12:00:00 +0000\n", 0, 0, "25/04/2004   12:00"},
    {"IntoMay", "Date: Fri, 30 Apr 2004 23:59:59 -0100\n", 0, 0, "01/05/2004   00:59"},
    {"NamedZoneAndHalfHourOffset", "Date: Tue, 6 Apr 2004 09:00:00 NST\n", 5, 30,
     "06/04/2004   18:00"},
    {"HalfHourZoneIntoFebruary", "Date: Sat, 31 Jan 2004 22:45:00 -0330\n", 2, 0,
     "01/02/2004   04:15"},
    {"TwoDigitYear", "Date: 5 Jun 04 08:05:09 +0200\n", 2, 0, "05/06/   4   08:05"},
    {"CommentAfterTheZone", "Date: Mon, 12 Jan 2004 10:00:00 +0100 (CET)\n", 0, 0,
     "12/01/2004   09:00"},
    {"NegativeHalfHourOffset", "Date: Mon, 12 Jan 2004 10:00:00 +0530\n", -3, -30,
     "12/01/2004   01:00"},
    {"TheThirtyFirstOfApril", "Date: Sat, 31 Apr 2004 12:00:00 +0000\n", 0, 0,
     "01/05/2004   12:00"},
    {"ZoneNameInTheTable", "Date: Mon, 12 JAN 2004 10:00:00 HAT\n", 0, 0, "12/01/2004   12:30"},
    {"ZuluWithCrLf", "Date: Mon, 12 Jan 2004 10:00:00 Z\r\n", 0, 0, "12/01/2004   10:00"},
    {"ManyBlanks", "Date:   Mon,   12   Jan   2004   10:00:00   EST\n", 0, 0, "12/01/2004   15:00"},
    // A tab is no blank: every token after the day name slips by one, so no month is found.
    {"TabIsNoBlank", "Date: Mon,\t12 Jan 2004 10:00:00 +0000\n", 0, 0,
     "Mon,\t12 Jan 2004 10:00:00 +0000"},
    // Zones not in the table, letter case included, count as UTC; so does an empty zone.
    {"LowerCaseZoneCountsAsUtc", "Date: Mon, 12 Jan 2004 10:00:00 gmt\n", 1, 0,
     "12/01/2004   11:00"},
    {"UtCountsAsUtc", "Date: Mon, 12 Jan 2004 10:00:00 UT\n", 1, 0, "12/01/2004   11:00"},
    {"NoZone", "Date: Mon, 12 Jan 2004 10:00:00\n", 1, 0, "12/01/2004   11:00"},
    // A time without seconds keeps its zone.
    {"NoSecondsWithZone", "Date: Mon, 12 Jan 2004 10:11 +0100\n", 0, 0, "12/01/2004   09:11"},
    {"NoSecondsNoZone", "Date: Mon, 12 Jan 2004 10:11\n", 0, 0, "12/01/2004   10:11"},
    // Far apart in opposite directions: carried fully.
    {"FarWest", "Date: Mon, 12 Jan 2004 23:50:00 -1200\n", 14, 0, "14/01/2004   01:50"},
    {"FarEast", "Date: Thu, 1 Jan 2004 00:10:00 +1400\n", -12, -30, "30/12/2003   21:40"},
    {"FarEastWithMinutes", "Date: Mon, 1 Mar 2004 00:00:00 +1345\n", -11, -30,
     "28/02/2004   22:45"},
    // No month: the date text as it stands.
    {"NoMonth", "Date: Mon, 12 January 2004 10:00:00 +0100\n", 0, 0,
     "Mon, 12 January 2004 10:00:00 +0100"},
    {"NoDateAtAll", "Date: tomorrow\r\n", 0, 0, "tomorrow"},
    {"EmptyField", "Date:\n", 0, 0, ""},
    {"NoColon", "Date", 0, 0, ""},
};

class NormaliseDateRows : public ::testing::TestWithParam<DateRow> {};

TEST_P(NormaliseDateRows, ConvertsToLocalStandardTime) {
  const DateRow& row = GetParam();
  EXPECT_EQ(NormaliseDate(row.line, row.hours, row.minutes), row.expected);
}

// ValuesIn copies the rows; the copies stay valid because their pointers and views refer to string
// literals.
INSTANTIATE_TEST_SUITE_P(NormaliseDate, NormaliseDateRows, ::testing::ValuesIn(kDateRows),
                         testing::RowName());

TEST(NormaliseDate, KeepsHugeNumbersInRange) {
  // atoi-style reading held to 32 bits: nothing overflows, and the day still rolls.
  EXPECT_EQ(NormaliseDate("Date: 1 Jan 2147483647 23:59:00 -0100\n", 0, 0),
            "02/01/2147483647   00:59");
  // The day is held at 2147483647 and counted on from January 2004: about 5879610 years of
  // 365.2425 days, which ends in July 5881614.
  EXPECT_EQ(NormaliseDate("Date: 99999999999 Jan 2004 00:00 +0000\n", 0, 0),
            "10/07/5881614   00:00");
}

// Independent check: the C library's timegm and gmtime over many random valid dates.
TEST(NormaliseDate, AgreesWithTheCLibraryOverRandomDates) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The fixed seed repeats the same engine output on every run, though standard libraries may map
  // it to different dates through their distributions.
  std::mt19937 random(20031231);
  std::uniform_int_distribution<int> year(1970, 2199), month(0, 11), hour(0, 23), minute(0, 59);
  // Offsets are drawn in quarter hours, -48 to 56, which is -12:00 to +14:00.
  std::uniform_int_distribution<int> zoneQuarter(-12 * 4, 14 * 4), localQuarter(-12 * 4, 14 * 4);
  for (int i = 0; i < 20000; ++i) {
    std::tm fields{};
    fields.tm_year = year(random) - 1900;
    fields.tm_mon = month(random);
    // Days up to the month's real length, found by letting timegm roll day 0 of the next month.
    std::tm lastDay{};
    lastDay.tm_year = fields.tm_year;
    // For December this is month 12, which the conversion carries into January of the next year,
    // so day 0 still comes out as 31 December.
    lastDay.tm_mon = fields.tm_mon + 1;
    lastDay.tm_mday = 0;
    UtcSeconds(lastDay);
    fields.tm_mday = std::uniform_int_distribution<int>(1, lastDay.tm_mday)(random);
    fields.tm_hour = hour(random);
    fields.tm_min = minute(random);
    const int zoneMinutes = zoneQuarter(random) * 15;
    const int localMinutes = localQuarter(random) * 15;

    char line[128];
    // The sign is printed apart from the digits because an offset such as -45 minutes has zero
    // hours and would lose it; this way it reads -0045.
    std::snprintf(line, sizeof line, "Date: %d %s %d %02d:%02d:17 %c%02d%02d\n", fields.tm_mday,
                  kMonths[fields.tm_mon], fields.tm_year + 1900, fields.tm_hour, fields.tm_min,
                  zoneMinutes < 0 ? '-' : '+', std::abs(zoneMinutes) / 60,
                  std::abs(zoneMinutes) % 60);
    // The zone is subtracted to reach UTC and the local offset added after it. The 17 seconds in
    // the line are left out here, as they cannot change the minute.
    const std::tm expected = UtcFields(UtcSeconds(fields) - zoneMinutes * 60 + localMinutes * 60);
    char expectedText[64];
    std::snprintf(expectedText, sizeof expectedText, "%.2d/%.2d/%4d   %.2d:%.2d", expected.tm_mday,
                  expected.tm_mon + 1, expected.tm_year + 1900, expected.tm_hour, expected.tm_min);
    // Division and remainder both truncate toward zero, so -210 minutes passes as -3 and -30, the
    // same-sign form the rows use. ASSERT stops at the first mismatch instead of reporting
    // thousands.
    ASSERT_EQ(NormaliseDate(line, localMinutes / 60, localMinutes % 60), expectedText)
        << line << " at local offset " << localMinutes << " minutes";
  }
}

}  // namespace
}  // namespace vantrel
