/*
 * Tests two line checks: ClassifyHeaderLine, which maps a line to a HeaderKind, and
 * IsMessageSeparator, which tells an mbox separator from body text. Each has its own table of rows
 * and a parameterised suite that compares one row per test. The tables meet at the separator,
 * which the first check reports as MessageStart and the second as true, so a change to the
 * accepted separator forms can touch both.
 */
#include "header_kind.h"
#include "mbox_separator.h"

#include <gtest/gtest.h>

#include <string_view>

#include "named_rows.h"

namespace vantrel {
namespace {

struct ClassifyRow {
  const char* name;
  std::string_view line;
  HeaderKind expected;
};

// A field name counts only at the very start of the line with the colon right after it, in either
// letter case, while the separator's "From" is matched with case. The literal after \xC5 is split
// because the following "c" is a hex digit and would be read as part of the escape.
const ClassifyRow kClassifyRows[] = {
    {"Separator", "From - Mon Jan 12 23:30:00 2004\n", HeaderKind::MessageStart},
    {"SeparatorInCapitals", "FROM - MON JAN 12 23:30:00 2004\n", HeaderKind::OtherLine},
    {"FromWithoutADate", "From - ", HeaderKind::OtherLine},
    {"SeparatorWithASender", "From alice@example.org Mon Jan 12 23:30:00 2004\n",
     HeaderKind::MessageStart},
    {"From", "From: Alice <alice@example.org>\n", HeaderKind::FromHeader},
    {"To", "To: bob@example.org\n", HeaderKind::ToHeader},
    {"ToInCapitalsWithoutABlank", "TO:bob@example.org\n", HeaderKind::ToHeader},
    {"EmptySubject", "Subject:\n", HeaderKind::SubjectHeader},
    {"Date", "Date: Mon, 12 Jan 2004 23:30:00 -0500\n", HeaderKind::DateHeader},
    {"ContentType", "Content-Type: multipart/mixed;\n", HeaderKind::ContentType},
    {"ContentTransferEncoding", "Content-Transfer-Encoding: base64\n",
     HeaderKind::ContentTransferEncoding},
    {"ContentDispositionInCapitals", "CONTENT-DISPOSITION: attachment;\n",
     HeaderKind::ContentDisposition},
    {"MozillaStatus", "X-Mozilla-Status: 0009\n", HeaderKind::MozillaStatus},
    {"ContinuationLine", " Date: x\n", HeaderKind::OtherLine},
    {"BlankBeforeTheColon", "Date : x\n", HeaderKind::OtherLine},
    {"NoColon", "Date\n", HeaderKind::OtherLine},
    {"TabbedParameter", "\tfilename=\"a.txt\"\n", HeaderKind::OtherLine},
    {"EmptyLine", "\n", HeaderKind::OtherLine},
    {"Nothing", "", HeaderKind::OtherLine},
    // Only A-Z fold: a Latin-1 capital or a byte 0x20 above "t" never matches.
    {"Latin1CapitalO", "\xD4o: x\n", HeaderKind::OtherLine},
    {"Latin1CapitalI", "T\xCF: x\n", HeaderKind::OtherLine},
    {"Latin1CapitalA",
     "Subj\xC5"
     "ct: x\n",
     HeaderKind::OtherLine},
    {"OtherField", "Xontent-Type: x\n", HeaderKind::OtherLine},
};

class ClassifyHeaderLine : public ::testing::TestWithParam<ClassifyRow> {};

TEST_P(ClassifyHeaderLine, ClassifiesByLowerCasedBeginning) {
  // The qualification is needed: inside the test body the bare name means the fixture class, which
  // hides the function of the same name.
  EXPECT_EQ(vantrel::ClassifyHeaderLine(GetParam().line), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(HeaderKind, ClassifyHeaderLine, ::testing::ValuesIn(kClassifyRows),
                         testing::RowName());

// Separators as mbox writers put them, and body lines that only look like one.
struct SeparatorRow {
  const char* name;
  std::string_view line;
  bool separator;
};

// The accepted rows have a sender, then weekday, month, day, time and year. Seconds may be absent,
// a zone may stand before or after the year, and further text or a missing line end does no harm.
// A quoted sender may contain a blank. In NoSender, taking "Mon" as the sender would leave a date
// without its weekday, so the line is refused.
const SeparatorRow kSeparatorRows[] = {
    {"MailClientCrLf", "From - Sat Sep 17 02:40:55 2006\r\n", true},
    {"Rfc4155", "From someone@example.org Thu Apr 10 07:34:00 2003\n", true},
    {"DayPadded", "From sender@example.org Mon Oct  2 15:57:07 2023\n", true},
    {"ExportWithZone", "From 1696262227155488113@xxx Mon Oct 02 15:57:07 +0000 2023\n", true},
    {"Spool", "From MAILER-DAEMON Fri Jul  8 12:08:34 2011\n", true},
    {"QuotedSender", "From \"john doe\"@example.org Tue Jan  6 08:05:10 2004\n", true},
    {"NoSeconds", "From bob@example.org Wed Mar  3 09:00 2004\n", true},
    {"ZoneName", "From bob@example.org Wed Mar  3 09:00:00 CET 2004\n", true},
    {"ZoneAfterTheYear", "From bob@example.org Wed Mar  3 09:00:00 2004 +0100\n", true},
    {"RemoteFrom", "From bob@example.org Wed Mar  3 09:00:00 2004 remote from x\n", true},
    {"LastLineOfAFile", "From - Sat Sep 17 02:40:55 2006", true},
    {"ProseFromHere", "From here on we meet on Mondays.\n", false},
    {"ProseWithADateLook", "From Monday Jan 12 on, 10:00 2004 is fine\n", false},
    {"FromField", "From: alice@example.org\n", false},
    {"NoDate", "From bob@example.org\n", false},
    {"NoSender", "From Mon Jan 12 10:00:00 2004\n", false},
    {"Escaped", ">From bob@example.org Wed Mar  3 09:00:00 2004\n", false},
    {"Indented", " From bob@example.org Wed Mar  3 09:00:00 2004\n", false},
    {"NoYear", "From bob@example.org Wed Mar 3 9:00:00\n", false},
    {"Fromage", "Fromage bob@example.org Wed Mar  3 09:00:00 2004\n", false},
};

class IsMessageSeparator : public ::testing::TestWithParam<SeparatorRow> {};

TEST_P(IsMessageSeparator, NeedsFromASenderAndADate) {
  // Qualified for the same reason as in the suite above, since this fixture also shares its name
  // with the function it tests.
  EXPECT_EQ(vantrel::IsMessageSeparator(GetParam().line), GetParam().separator);
}

// The prefix HeaderKind can be used twice because the suite name is part of the full test name,
// which keeps the two sets apart.
INSTANTIATE_TEST_SUITE_P(HeaderKind, IsMessageSeparator, ::testing::ValuesIn(kSeparatorRows),
                         testing::RowName());

}  // namespace
}  // namespace vantrel
