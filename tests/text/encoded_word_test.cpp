// Header fields in, UTF-8 out. Each expectation is what Python 3.11's email package gives
// for the field (str(make_header(decode_header(value))) of a compat32 message, or the
// default policy's str(msg[name]) where compat32 fails), except where a comment says why
// this reader differs.
#include "encoded_word.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vantrel {
namespace {

struct HeaderRow {
  std::string_view Field;
  std::string_view Expected;
};

void ExpectDecoded(const HeaderRow* rows, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].Field);
    EXPECT_EQ(DecodeHeaderText(rows[i].Field), rows[i].Expected);
  }
}

TEST(DecodeHeaderText, DecodesWordsOfEveryCharset) {
  const HeaderRow rows[] = {
      // Thunderbird, lower-case hex digits in Q.
      {"From: =?UTF-8?Q?J=c3=bcrgen_M=c3=bcller?= <juergen@example.org>\r\n",
       "J\u00fcrgen M\u00fcller <juergen@example.org>"},
      // Python's email package: Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe_aus_M=C3=BCnchen?=
      {"Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe_aus_M=C3=BCnchen?=\n",
       "Gr\u00fc\u00dfe aus M\u00fcnchen"},
      // mimekit's messages, UTF-8 B: Subject: =?UTF-8?B?44GT44KT44Gr44Gh44Gv?=
      {"Subject: =?UTF-8?B?44GT44KT44Gr44Gh44Gv?=\r\n", "\u3053\u3093\u306b\u3061\u306f"},
      // ISO-8859-15 is not ISO-8859-1: BD is the oe ligature.
      {"Subject: =?ISO-8859-15?Q?C=BDur?=\n", "C\u0153ur"},
      // mime4j's german-qp.msg: From: =?ISO-8859-15?Q?J=F6rn?= Reder <joern@zyn.de>
      {"From: =?ISO-8859-15?Q?J=F6rn?= Reder <joern@zyn.de>\r\n", "J\u00f6rn Reder <joern@zyn.de>"},
      // An Outlook sample (legacy/012.eml): To: =?Windows-1252?Q?Heinz_M=FCller?= <...>
      {"To: =?Windows-1252?Q?Heinz_M=FCller?= <mueller@example.com>\r\n",
       "Heinz M\u00fcller <mueller@example.com>"},
      {"Subject: =?Windows-1252?Q?Don=92t_=96_later?=\r\n", "Don\u2019t \u2013 later"},
      // legacy/013.eml: To: Heinz =?iso-8859-1?Q?M=FCller?= <mueller@example.com>
      {"To: Heinz =?iso-8859-1?Q?M=FCller?= <mueller@example.com>\r\n",
       "Heinz M\u00fcller <mueller@example.com>"},
      // ISO-8859-1 and US-ASCII are read as windows-1252, as mail readers do: Python gives
      // the C1 control U+0080 here, which no sender meant.
      {"Subject: =?iso-8859-1?Q?Preis:_100_=80?=\r\n", "Preis: 100 \u20ac"},
      {"Subject: =?us-ascii?Q?=93quoted=94?=\r\n", "\u201cquoted\u201d"},
      // mime4j's russian-headers.msg: filename==?koi8-r?B?89DJ08/LLmRvYw==?=
      {"Subject: =?koi8-r?B?89DJ08/LLmRvYw==?=\r\n", "\u0421\u043f\u0438\u0441\u043e\u043a.doc"},
      // mimekit's japanese.txt, ISO-2022-JP over two folded words.
      {"Subject: =?ISO-2022-JP?B?GyRCRnxLXDhsJWEhPCVrJUYlOSVIGyhCICh0ZXN0aW5nIEph?=\r\n"
       " =?ISO-2022-JP?B?cGFuZXNlIGVtYWlscyk=?=\r\n",
       "\u65e5\u672c\u8a9e\u30e1\u30fc\u30eb\u30c6\u30b9\u30c8 (testing Japanese emails)"},
      {"Subject: =?shift_jis?B?k/qWe4zq?=\r\n", "\u65e5\u672c\u8a9e"},
      {"Subject: =?GB18030?B?1tDOxA==?=\r\n", "\u4e2d\u6587"},
      {"Subject: =?gb2312?B?1tDOxA==?=\r\n", "\u4e2d\u6587"},
      {"Subject: =?big5?B?pKSk5Q==?=\r\n", "\u4e2d\u6587"},
      // Encoding letters in lower case; base64 without its padding.
      {"Subject: =?utf-8?b?YWJj?=\r\n", "abc"},
      {"Subject: =?UTF-8?q?a=c3=a9?=\r\n", "a\u00e9"},
      {"Subject: =?utf-8?B?w6Q?=\r\n", "\u00e4"},
      {"Subject: =?utf-8?B?YW Jj?=\r\n", "abc"},  // a blank inside, passed over
      // RFC 2231 language suffixes; MIME-tools' multi-2evil.msg writes =?US-ASCII*EN?Q?pr?=.
      {"Subject: =?UTF-8*de?Q?Gr=C3=BC=C3=9Fe?=\r\n", "Gr\u00fc\u00dfe"},
      {"Subject: =?US-ASCII*EN?Q?pr?=ess\r\n", "press"},
      // Bytes the charset cannot convert become U+FFFD.
      {"Subject: =?utf-8?q?a=FFb?=\r\n", "a\ufffdb"},
      {"Subject: =?shift_jis?B?gf8=?=\r\n", "\ufffd\ufffd"},
  };
  ExpectDecoded(rows, std::size(rows));
}

TEST(DecodeHeaderText, JoinsAdjacentWords) {
  const HeaderRow rows[] = {
      // The blanks between two words go, whatever their charsets.
      {"Subject: =?utf-8?q?a_b?=   =?utf-8?q?c?=\r\n", "a bc"},
      {"Subject: =?utf-8?q?a?= =?iso-8859-1?q?=E9?=\r\n", "a\u00e9"},
      // legacy/016.eml: To: =?iso-8859-1?Q?J=FCrgen?= =?iso-8859-1?Q?_Schm=FCrgen?=
      {"To: =?iso-8859-1?Q?J=FCrgen?= =?iso-8859-1?Q?_Schm=FCrgen?=\r\n",
       "J\u00fcrgen Schm\u00fcrgen"},
      // A character split over two words, in Q and in B, comes out whole.
      {"Subject: =?UTF-8?Q?=E2=82?= =?UTF-8?Q?=AC_10?=\r\n", "\u20ac 10"},
      {"Subject: =?UTF-8?B?4oI=?=\r\n =?UTF-8?B?rA==?=\r\n", "\u20ac"},
      // Text around words keeps its blanks; a word needs none around it (Python's default
      // policy; compat32 puts blanks in).
      {"Subject: Re: =?utf-8?q?x?= y\r\n", "Re: x y"},
      {"Subject: a=?utf-8?q?b?=c\r\n", "abc"},
  };
  ExpectDecoded(rows, std::size(rows));
}

TEST(DecodeHeaderText, LeavesWhatIsNoWordAsItStands) {
  const HeaderRow rows[] = {
      // Python's compat32 fails on an unknown charset; its default policy decodes the word
      // as ASCII, which shows a reader text that may be wrong. It stays encoded here.
      {"Subject: =?x-unknown?Q?abc?= def\r\n", "=?x-unknown?Q?abc?= def"},
      {"Subject: =?utf-8?x?abc?=\r\n", "=?utf-8?x?abc?="},
      {"Subject: =?utf-8?q?abc\r\n", "=?utf-8?q?abc"},
      // No charset at all: Python guesses ASCII.
      {"Subject: =??q?abc?=\r\n", "=??q?abc?="},
      // Five base64 characters cannot be base64.
      {"Subject: =?utf-8?b?YWJjZ?=\r\n", "=?utf-8?b?YWJjZ?="},
      // A charset name that would select converter options is no charset.
      {"Subject: =?utf-8//IGNORE?q?abc?=\r\n", "=?utf-8//IGNORE?q?abc?="},
      // The blank before a word that stays is kept.
      {"Subject: =?utf-8?q?a?= =?x-unknown?q?b?=\r\n", "a =?x-unknown?q?b?="},
  };
  ExpectDecoded(rows, std::size(rows));
}

TEST(DecodeHeaderText, ReadsRawBytesAsUtf8OrWindows1252) {
  const HeaderRow rows[] = {
      // Python's email package with policy SMTPUTF8 writes Subject: Grüße aus München.
      {"Subject: Gr\xc3\xbc\xc3\x9f"
       "e aus M\xc3\xbcnchen\r\n",
       "Gr\u00fc\u00dfe aus M\u00fcnchen"},
      // legacy/022.eml: To: "J\xfcrgen Schm\xfcrgen" <schmuergen@example.com> (raw Latin-1;
      // Python shows U+FFFD for every such byte).
      {"To: \"J\xfcrgen Schm\xfcrgen\" <schmuergen@example.com>\r\n",
       "\"J\u00fcrgen Schm\u00fcrgen\" <schmuergen@example.com>"},
      {"Subject: Don\x92t \x80 5\r\n", "Don\u2019t \u20ac 5"},
      // Both in one text: each well-formed UTF-8 sequence stays, every other byte is
      // windows-1252.
      {"Subject: \xc3\xa4 \xe4\r\n", "\u00e4 \u00e4"},
      // Raw bytes inside a Q word are bytes of the word's charset.
      {"Subject: =?iso-8859-1?Q?J\xfcrgen?=\r\n", "J\u00fcrgen"},
  };
  ExpectDecoded(rows, std::size(rows));
}

TEST(DecodeHeaderText, UnfoldsAndDropsTheName) {
  const HeaderRow rows[] = {
      {"To: Alice <a@example.org>,\r\n Bob <b@example.org>\r\n",
       "Alice <a@example.org>, Bob <b@example.org>"},
      {"Subject: a\r\n\tb\r\n", "a\tb"},
      {"Subject: a\n b\n", "a b"},
      {"Subject: =?utf-8?q?a?=\r\n =?utf-8?q?b?=\r\n c\r\n", "ab c"},
      // All white space after the colon goes (Python keeps the blank of a value that starts
      // on the next line); one character only went before, so "Subject:Hello" gave "ello".
      {"Subject:Hello\r\n", "Hello"},
      {"Subject:\r\n Hello\r\n", "Hello"},
      {"Subject:", ""},
      {"photo.jpg", "photo.jpg"},
  };
  ExpectDecoded(rows, std::size(rows));
}

TEST(DecodeHeaderText, TurnsControlCharactersIntoUnderscores) {
  // No decoded text may carry a line end or an escape into a window, a listing or a file
  // name; Python keeps them.
  const HeaderRow rows[] = {
      {"Subject: =?utf-8?b?YQpi?=\r\n", "a_b"},
      {"Subject: =?utf-8?q?a=09b=1Bc=7F=C2=85=00?=\r\n", "a\tb_c___"},
      {"Subject: =?windows-1252?q?=81?=\r\n", "_"},
      {"Subject: a\x01"
       "b\r\n",
       "a_b"},
  };
  ExpectDecoded(rows, std::size(rows));
}

TEST(DecodeEncodedWords, TakesTheTextWhole) {
  EXPECT_EQ(DecodeEncodedWords("a:b.txt"), "a:b.txt");
  EXPECT_EQ(DecodeEncodedWords("=?iso-8859-1?Q?r=E9sum=E9:1.pdf?="), "r\u00e9sum\u00e9:1.pdf");
  EXPECT_EQ(DecodeEncodedWords("=?UTF-8?B?UmVjaG51bmc=?=\r\n =?UTF-8?B?Lm9kcw==?="),
            "Rechnung.ods");
}

}  // namespace
}  // namespace vantrel
