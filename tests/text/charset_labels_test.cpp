// Charset labels against the encoding standard that browsers and mail readers follow.
#include "charset_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "charset.h"
#include "named_rows.h"

namespace vantrel {
namespace {

// The WHATWG Encoding Standard's list of encodings and their labels (encodings.json of
// https://encoding.spec.whatwg.org/, CC BY 4.0), quoted name by name.
constexpr std::string_view kStandard = R"(
utf-8: unicode-1-1-utf-8 utf-8 utf8
ibm866: 866 cp866 csibm866 ibm866
iso-8859-2: csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2
iso-8859-3: csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3
iso-8859-4: csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4
iso-8859-5: csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988
iso-8859-6: arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987
iso-8859-7: csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 iso_8859-7 iso_8859-7:1987 sun_eu_greek
iso-8859-8: csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 iso_8859-8 iso_8859-8:1988 visual
iso-8859-8-i: csiso88598i iso-8859-8-i logical
iso-8859-10: csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6
iso-8859-13: iso-8859-13 iso8859-13 iso885913
iso-8859-14: iso-8859-14 iso8859-14 iso885914
iso-8859-15: csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9
iso-8859-16: iso-8859-16
koi8-r: cskoi8r koi koi8 koi8-r koi8_r
koi8-u: koi8-u
macintosh: csmacintosh mac macintosh x-mac-roman
windows-874: dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874
windows-1250: cp1250 windows-1250 x-cp1250
windows-1251: cp1251 windows-1251 x-cp1251
windows-1252: ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252
windows-1253: cp1253 windows-1253 x-cp1253
windows-1254: cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 windows-1254 x-cp1254
windows-1255: cp1255 windows-1255 x-cp1255
windows-1256: cp1256 windows-1256 x-cp1256
windows-1257: cp1257 windows-1257 x-cp1257
windows-1258: cp1258 windows-1258 x-cp1258
x-mac-cyrillic: x-mac-cyrillic x-mac-ukrainian
gbk: chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk
gb18030: gb18030
big5: big5 big5-hkscs cn-big5 csbig5 x-x-big5
euc-jp: cseucpkdfmtjapanese euc-jp x-euc-jp
iso-2022-jp: csiso2022jp iso-2022-jp
shift_jis: csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis
euc-kr: cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 windows-949
replacement: csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr
utf-16be: utf-16be
utf-16le: utf-16 utf-16le
x-user-defined: x-user-defined
)";

// Cuts `text` at each `at` and drops empty parts, so the line feed that opens kStandard yields no
// blank line and "a  b" cut at blanks gives just "a" and "b". The parts are views into `text`,
// which must outlive them; kStandard is a constant, so its parts stay valid.
std::vector<std::string_view> Split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find(at, start);
    // The last part may have no separator after it. Without this clamp, end + 1 would wrap from
    // npos to 0 and the loop would start over forever.
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Walks the table line by line and checks each label twice: EncodingOfLabel must name the encoding
// at the head of the line, and ConvertToUtf8 must decode with the label in capitals. The
// expectations do not stop the test, so one run reports all the labels that fail.
TEST(CharsetLabels, EveryLabelOfTheStandardNamesItsEncodingAndDecodes) {
  std::size_t labels = 0;
  for (const std::string_view line : Split(kStandard, '\n')) {
    // The first colon ends the encoding's name; later ones belong to labels such as
    // iso_8859-2:1987. In "utf-8: unicode-1-1-utf-8 ..." the colon is at 5 and the labels start at
    // 7, past the blank.
    const std::size_t colon = line.find(':');
    const std::string_view encoding = line.substr(0, colon);
    for (const std::string_view label : Split(line.substr(colon + 2), ' ')) {
      // Adds the label to failure messages, which would otherwise all point at the same lines of
      // this loop.
      SCOPED_TRACE(std::string(label));
      EXPECT_EQ(EncodingOfLabel(label), encoding);
      // Every label decodes, whatever the letter case a mailer writes.
      std::string upper(label);
      // Only ASCII letters change ('a', 97, becomes 'A', 65); digits, hyphens and colons stay as
      // they are.
      for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      // Most encodings here read these three bytes as ASCII. UTF-16 pairs 61 62 into one
      // character, U+6162 or U+6261 by byte order, and the odd 63 left over becomes U+FFFD. The
      // replacement encoding gives a single U+FFFD for the whole input.
      EXPECT_EQ(ConvertToUtf8(upper, "abc"), encoding == "replacement" ? "\ufffd"
                                             : encoding == "utf-16be"  ? "\u6162\ufffd"
                                             : encoding == "utf-16le"  ? "\u6261\ufffd"
                                                                       : "abc");
      ++labels;
    }
  }
  // Guards the loops themselves: a line lost from the table or cut short by Split would otherwise
  // pass unnoticed. Adding or removing a label means changing this number.
  EXPECT_EQ(labels, 217u);  // the whole list
  // An unknown label gives no encoding rather than a near match or a default.
  EXPECT_EQ(EncodingOfLabel("iso-8859-99"), std::nullopt);
}

// One label and the bytes to decode under it, with the UTF-8 text wanted. The views are built from
// plain literals and end at the first zero byte, so a row cannot hold one.
struct DecodeRow {
  std::string_view name;
  std::string_view Label;
  std::string_view Bytes;
  std::string_view Expected;
};

// Where the standard decodes a label as more than its name says, or as another encoding.
const DecodeRow kDecodeRows[] = {
    {"iso-8859-8-i", "iso-8859-8-i", "\xf9\xec\xe5\xed",
     "\u05e9\u05dc\u05d5\u05dd"},  // Outlook's Hebrew
    {"iso-8859-8-e", "iso-8859-8-e", "\xf9", "\u05e9"},
    {"gb2312", "gb2312", "\x81\x40", "\u4e02"},    // GBK beyond GB 2312
    {"gbk", "gbk", "\x81\x30\x81\x30", "\u0080"},  // decoded as gb18030
    {"euc-kr", "euc-kr", "\x81\x41", "\uac02"},    // windows-949 beyond EUC-KR
    {"ks_c_5601-1987", "ks_c_5601-1987", "\xb0\xa1", "\uac00"},
    {"tis-620", "tis-620", "\x80", "\u20ac"},          // windows-874
    {"iso-8859-9", "iso-8859-9", "\x80", "\u20ac"},    // windows-1254
    {"big5", "big5", "\xc6\xe7", "\u3041"},            // kana, not private-use characters
    {"shift_jis", "shift_jis", "\x81\x60", "\uff5e"},  // windows-31j
    {"x-sjis", "x-sjis", "\x93\xfa", "\u65e5"},
    {"koi8-u", "koi8-u", "\xae", "\u045e"},
    {"x-mac-cyrillic", "x-mac-cyrillic", "\x80", "\u0410"},
    {"x-user-defined", "x-user-defined", "a\x80\xff", "a\uf780\uf7ff"},
    {"iso-2022-kr", "iso-2022-kr", "", ""},
    {" utf8 ", " utf8 ", "\xc3\xa4", "\u00e4"},  // blanks around a label
};

class StandardDecoding : public ::testing::TestWithParam<DecodeRow> {};

// Compares the whole output, so a stray or missing character fails too. For x-user-defined, bytes
// from 80 up map to U+F780 plus their distance from 80: FF gives U+F7FF, while "a" stays itself.
// For iso-8859-9, byte 80 must give the euro sign, which shows that windows-1254 is used.
TEST_P(StandardDecoding, DecodesAsTheStandardDoes) {
  const DecodeRow& row = GetParam();
  EXPECT_EQ(ConvertToUtf8(row.Label, row.Bytes), row.Expected);
}

// Makes each row a test of its own, so a new row in kDecodeRows needs no other change. The leading
// :: picks GoogleTest's namespace; plain testing means vantrel::testing here.
INSTANTIATE_TEST_SUITE_P(CharsetLabels, StandardDecoding, ::testing::ValuesIn(kDecodeRows),
                         testing::RowName());

}  // namespace
}  // namespace vantrel
