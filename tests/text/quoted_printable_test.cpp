// Quoted-printable lines: what a line decodes to, and that a line given in pieces, cut
// anywhere, decodes to the same.
#include <gtest/gtest.h>

#include <string>

#include "named_rows.h"
#include "quoted_printable.h"

namespace vantrel {
namespace {

using testing::RowName;

// Runs a table of single lines through the decoder, once in one call and then in three pieces for
// each pair of cuts, and wants the same text and the same kind of line end from both. A row gives
// the encoded text, what it decodes to, and whether the line ends there or runs on into the next.
struct LineRow {
  const char* name;
  std::string text;
  std::string decoded;
  // False when = is the last character but for blanks, so "a=  \t" runs on into the next line.
  bool hardBreak;
};

const LineRow kLineRows[] = {
    {"codes of either case", "caf=E9 cr=e8me", "caf\xE9 cr\xE8me", true},
    {"blanks at the end dropped", "a b \t ", "a b", true},
    {"soft break", "a b=", "a b", false},
    {"soft break before blanks", "a=  \t", "a", false},
    {"only an equals sign", "=", "", false},
    {"equals sign and blank inside", "a= b", "a= b", true},
    {"equals signs in a row", "a==41", "a=A", true},
    {"code after a half code", "=4=41", "=4A", true},
    {"half code at the end", "x=4", "x=4", true},
    {"half code before blanks", "x=4  ", "x=4", true},
    {"no hex digits", "=GZ=\t4", "=GZ=\t4", true},
    {"blanks before a code", "a  =3D  b", "a  =  b", true},
    {"empty", "", "", true},
};

class QuotedPrintableLineDecoding : public ::testing::TestWithParam<LineRow> {};

TEST_P(QuotedPrintableLineDecoding, IsTheSameWholeAndInPiecesCutAnywhere) {
  const LineRow& row = GetParam();
  std::string whole;
  EXPECT_EQ(DecodeQuotedPrintableLine(row.text, whole), row.hardBreak);
  EXPECT_EQ(whole, row.decoded);
  const std::size_t n = row.text.size();
  for (std::size_t first = 0; first <= n; ++first) {
    // Both cuts run up to n, so empty pieces occur too: "x=4" gets 10 pairs of cuts, and the empty
    // row one round of three empty pieces.
    for (std::size_t second = first; second <= n; ++second) {
      QuotedPrintableLine line;
      std::string out;
      line.Take(std::string_view(row.text).substr(0, first), out);
      line.Take(std::string_view(row.text).substr(first, second - first), out);
      line.Take(std::string_view(row.text).substr(second), out);
      // End is handed out as well, so the text is compared after it and not after the last Take.
      EXPECT_EQ(line.End(out), row.hardBreak) << first << " " << second;
      EXPECT_EQ(out, row.decoded) << "cut at " << first << " and " << second;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(QuotedPrintable, QuotedPrintableLineDecoding,
                         ::testing::ValuesIn(kLineRows), RowName());

}  // namespace
}  // namespace vantrel
