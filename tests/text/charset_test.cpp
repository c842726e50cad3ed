// The charset seam. Expected texts are Python 3.11's bytes.decode(charset, "replace"),
// except that US-ASCII and ISO-8859-1 are read as windows-1252.
#include "charset.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "named_rows.h"
#include "utf8.h"

namespace vantrel {
namespace {

struct ConversionRow {
  std::string_view name;
  std::string_view Charset;
  std::string_view Bytes;
  std::string_view Expected;
};

const ConversionRow kKnownCharsetRows[] = {
    {"UTF-8", "UTF-8", "\xc3\xa4", "\u00e4"},
    {"utf8", "utf8", "\xe2\x82\xac", "\u20ac"},
    {"KOI8-R", "KOI8-R", "\xf3\xd0\xc9\xd3\xcf\xcb", "\u0421\u043f\u0438\u0441\u043e\u043a"},
    {"iso-8859-15", "iso-8859-15", "\xa4\xbd", "\u20ac\u0153"},
    {"ISO-8859-2", "ISO-8859-2", "\xb1", "\u0105"},
    {"windows-1251", "windows-1251", "\xc0", "\u0410"},
    {"Shift_JIS", "Shift_JIS", "\x93\xfa", "\u65e5"},
    {"ISO-2022-JP", "ISO-2022-JP", "\x1b$BF|\x1b(Ba", "\u65e5a"},
    {"gb18030", "gb18030", "\x81\x30\x81\x30", "\u0080"},
    {"Big5", "Big5", "\xa4\xa4", "\u4e2d"},
    {"euc-kr", "euc-kr", "\xb0\xa1", "\uac00"},
    {"ks_c_5601-1987", "ks_c_5601-1987", "\xb0\xa1", "\uac00"},  // Outlook's name for Korean
    {"UTF-7", "UTF-7", "+AOQ-", "\u00e4"},
    // The windows-1252 family: every byte is a character, the euro sign at 80.
    {"us-ascii", "us-ascii", "\x80\x93", "\u20ac\u201c"},
    {"ISO-8859-1", "ISO-8859-1", "\xe9\x80", "\u00e9\u20ac"},
    {"Latin1", "Latin1", "\x9c", "\u0153"},
    {"cp1252", "cp1252", "\x92", "\u2019"},
    {"ANSI_X3.4-1968", "ANSI_X3.4-1968", "\xe4", "\u00e4"},
};

const ConversionRow kReplacedRows[] = {
    // UTF-8: one U+FFFD per maximal ill-formed subpart, as Python and browsers count.
    {"Utf8TruncatedInTheMiddle", "utf-8",
     "a\xe2\x82"
     "b",
     "a\ufffd"
     "b"},
    {"Utf8TruncatedAtTheEnd", "utf-8", "\xf0\x9f\x98", "\ufffd"},
    {"Utf8Surrogate", "utf-8", "\xed\xa0\x80", "\ufffd\ufffd\ufffd"},  // a surrogate
    {"Utf8Overlong", "utf-8", "\xc0\xaf", "\ufffd\ufffd"},             // an overlong form
    {"Utf8AboveUnicode", "utf-8", "\xf4\x90\x80\x80", "\ufffd\ufffd\ufffd\ufffd"},
    {"Utf8StrayContinuation", "utf-8", "\xe2\x82\xac\x80", "\u20ac\ufffd"},
    // Other charsets: the byte that cannot be read, and a character cut off at the end.
    {"ShiftJisCutOff", "shift_jis", "\x82\xa0\x82", "\u3042\ufffd"},
    {"ShiftJisUnreadable", "shift_jis", "\x81\xff", "\ufffd\ufffd"},
    {"Iso2022JpCutOff", "ISO-2022-JP", "\x1b$BF", "\ufffd"},
};

// Every charset the converter knows gives its text; what it cannot convert is replaced.
class Conversion : public ::testing::TestWithParam<ConversionRow> {};

TEST_P(Conversion, GivesTheTextAsPythonDecodesIt) {
  const ConversionRow& row = GetParam();
  EXPECT_EQ(ConvertToUtf8(row.Charset, row.Bytes), std::optional<std::string>(row.Expected));
}

INSTANTIATE_TEST_SUITE_P(KnownCharsets, Conversion, ::testing::ValuesIn(kKnownCharsetRows),
                         testing::RowName());
INSTANTIATE_TEST_SUITE_P(Replacements, Conversion, ::testing::ValuesIn(kReplacedRows),
                         testing::RowName());

TEST(ConvertToUtf8, KnowsNoCharsetOutsideTheConverter) {
  using namespace std::string_view_literals;
  for (const std::string_view name : {"x-unknown"sv, ""sv, "utf-8//TRANSLIT"sv,
                                      "UTF-8,ISO-8859-1"sv, "utf 8"sv, "../../etc/x"sv, "a\0b"sv}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ConvertToUtf8(name, "abc"), std::nullopt);
  }
}

TEST(ConvertToUtf8, StaysRightOverMoreCharsetsThanItKeepsOpen) {
  // Two rounds over more charsets than the converters kept open: every call starts from
  // the initial state (ISO-2022-JP leaves its last call in the JIS set).
  const std::string_view names[] = {"iso-8859-2",  "iso-8859-3",   "iso-8859-4",  "iso-8859-5",
                                    "iso-8859-6",  "iso-8859-7",   "iso-8859-8",  "iso-8859-9",
                                    "iso-8859-10", "iso-8859-13",  "iso-8859-14", "iso-8859-15",
                                    "iso-8859-16", "koi8-u",       "cp850",       "cp437",
                                    "cp866",       "windows-1250", "ISO-2022-JP"};
  for (int round = 0; round < 2; ++round) {
    for (const std::string_view name : names) {
      SCOPED_TRACE(name);
      EXPECT_EQ(ConvertToUtf8(name, "plain"), std::optional<std::string>("plain"));
    }
    EXPECT_EQ(ConvertToUtf8("ISO-2022-JP", "\x1b$BF|"), std::optional<std::string>("\u65e5"));
  }
}

TEST(RawHeaderBytesToUtf8, KeepsUtf8AndReadsOtherBytesAsWindows1252) {
  EXPECT_EQ(RawHeaderBytesToUtf8("plain"), "plain");
  EXPECT_EQ(RawHeaderBytesToUtf8("Gr\xc3\xbc\xc3\x9f"
                                 "e"),
            "Gr\u00fc\u00dfe");
  EXPECT_EQ(RawHeaderBytesToUtf8("Fr\xf6sche \x80"), "Fr\u00f6sche \u20ac");
  EXPECT_EQ(RawHeaderBytesToUtf8("\xe2\x82\xac \xe2\x82"), "\u20ac \u00e2\u201a");
  EXPECT_EQ(RawHeaderBytesToUtf8("\xf0\x9f\x93\x8e"), "\U0001F4CE");
}

TEST(MaskControlCharacters, MasksC0DeleteAndC1ButNotTab) {
  std::string text =
      "a\tb\nc\x7f"
      "d\u0085e\u00a0\u20ac\x1b";
  MaskControlCharacters(text);
  EXPECT_EQ(text, "a\tb_c_d_e\u00a0\u20ac_");
}

}  // namespace
}  // namespace vantrel
