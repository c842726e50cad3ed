#include "header_kind.h"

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
      {"FROM - MON JAN 12 23:30:00 2004\n", HeaderKind::MessageStart},
      {"From - ", HeaderKind::MessageStart},
      {"From -", HeaderKind::OtherLine},  // shorter than the keyword
      {"From alice@example.org Mon Jan 12 23:30:00 2004\n", HeaderKind::OtherLine},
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

}  // namespace
}  // namespace vantrel
