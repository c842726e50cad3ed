#include "header_kind.h"
#include "mbox_separator.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vantrel {
namespace {

struct ClassifyRow {
  std::string_view Line;
  HeaderKind Expected;
};

TEST(ClassifyHeaderLine, ClassifiesByLowerCasedBeginning) {
  const ClassifyRow rows[] = {
      {"From - Mon Jan 12 23:30:00 2004\n", HeaderKind::MessageStart},
      {"FROM - MON JAN 12 23:30:00 2004\n", HeaderKind::OtherLine},  // "From " as written
      {"From - ", HeaderKind::OtherLine},                            // no date: body text
      {"From alice@example.org Mon Jan 12 23:30:00 2004\n", HeaderKind::MessageStart},
      {"From: Alice <alice@example.org>\n", HeaderKind::FromHeader},
      {"To: bob@example.org\n", HeaderKind::ToHeader},
      {"TO:bob@example.org\n", HeaderKind::ToHeader},
      {"Subject:\n", HeaderKind::SubjectHeader},
      {"Date: Mon, 12 Jan 2004 23:30:00 -0500\n", HeaderKind::DateHeader},
      {"Content-Type: multipart/mixed;\n", HeaderKind::ContentType},
      {"Content-Transfer-Encoding: base64\n", HeaderKind::ContentTransferEncoding},
      {"CONTENT-DISPOSITION: attachment;\n", HeaderKind::ContentDisposition},
      {"X-Mozilla-Status: 0009\n", HeaderKind::MozillaStatus},
      {" Date: x\n", HeaderKind::OtherLine},
      {"Date : x\n", HeaderKind::OtherLine},
      {"Date\n", HeaderKind::OtherLine},
      {"\tfilename=\"a.txt\"\n", HeaderKind::OtherLine},
      {"\n", HeaderKind::OtherLine},
      {"", HeaderKind::OtherLine},
      // Only A-Z fold: a Latin-1 capital or a byte 0x20 above "t" never matches.
      {"\xD4o: x\n", HeaderKind::OtherLine},
      {"T\xCF: x\n", HeaderKind::OtherLine},
      {"Subj\xC5"
       "ct: x\n",
       HeaderKind::OtherLine},
      {"Xontent-Type: x\n", HeaderKind::OtherLine},
  };
  for (const ClassifyRow& row : rows) {
    SCOPED_TRACE(row.Line);
    EXPECT_EQ(ClassifyHeaderLine(row.Line), row.Expected);
  }
}

// Separators as mbox writers put them, and body lines that only look like one.
TEST(IsMessageSeparator, NeedsFromASenderAndADate) {
  const struct {
    std::string_view line;
    bool separator;
  } rows[] = {
      {"From - Sat Sep 17 02:40:55 2006\r\n", true},                  // mail client, CR LF
      {"From someone@example.org Thu Apr 10 07:34:00 2003\n", true},  // RFC 4155
      {"From sender@example.org Mon Oct  2 15:57:07 2023\n", true},   // day padded: mutt
      {"From 1696262227155488113@xxx Mon Oct 02 15:57:07 +0000 2023\n", true},  // export
      {"From MAILER-DAEMON Fri Jul  8 12:08:34 2011\n", true},                  // spool
      {"From \"john doe\"@example.org Tue Jan  6 08:05:10 2004\n", true},       // quoted sender
      {"From bob@example.org Wed Mar  3 09:00 2004\n", true},                   // no seconds
      {"From bob@example.org Wed Mar  3 09:00:00 CET 2004\n", true},            // zone name
      {"From bob@example.org Wed Mar  3 09:00:00 2004 +0100\n", true},          // zone after
      {"From bob@example.org Wed Mar  3 09:00:00 2004 remote from x\n", true},
      {"From - Sat Sep 17 02:40:55 2006", true},  // the last line of a file
      {"From here on we meet on Mondays.\n", false},
      {"From Monday Jan 12 on, 10:00 2004 is fine\n", false},
      {"From: alice@example.org\n", false},
      {"From bob@example.org\n", false},
      {"From Mon Jan 12 10:00:00 2004\n", false},  // no sender
      {">From bob@example.org Wed Mar  3 09:00:00 2004\n", false},
      {" From bob@example.org Wed Mar  3 09:00:00 2004\n", false},
      {"From bob@example.org Wed Mar 3 9:00:00\n", false},  // no year
      {"Fromage bob@example.org Wed Mar  3 09:00:00 2004\n", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(IsMessageSeparator(row.line), row.separator) << row.line;
  }
}

}  // namespace
}  // namespace vantrel
