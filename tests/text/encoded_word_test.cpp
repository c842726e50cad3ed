#include "encoded_word.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vantrel {
namespace {

struct WordRow {
  std::string_view Text;
  std::string_view Expected;
};

TEST(DecodeHeaderText, DecodesOneWordAndKeepsTheTextAround) {
  using namespace std::string_view_literals;
  const WordRow rows[] = {
      {"Subject: =?iso-8859-1?Q?Caf=E9_cr=E8me?=\n", "Caf\xE9 cr\xE8me"},
      {"Subject: Re: =?ISO-8859-1?B?SGVsbG8=?= world\n", "Re: Hello world"},
      {"From: =?windows-1252?Q?=C9ric_Dupont?=\n", "\xC9ric Dupont"},
      {"Subject: Hello\n", "Hello"},
      {"Subject:Hello\n", "ello"},
      {"Subject:", ""},
      {"Subject: =?iso-8859-1?Q?"
       "?=\n",
       ""},  // split: no trigraph
      {"photo.jpg", "photo.jpg"},
      {"To: a\n\n", "a\n"},  // one line feed only
      // Codes: capital hex only, 80-A0 outside the ISO-8859-1 table ("Z" and the code's
      // characters as text); 27, AB and BB give their own bytes.
      {"=?iso-8859-1?Q?a=80b?=", "aZ80b"},
      {"=?iso-8859-1?Q?a=e9b?=", "aZe9b"},
      {"=?iso-8859-1?Q?a=A0b?=", "aZA0b"},
      {"=?iso-8859-1?Q?a=4?=", "aZ4"},
      {"=?iso-8859-1?Q?a=?=", "aZ"},
      {"=?iso-8859-1?Q?l=27eau?=", "l'eau"},
      {"=?iso-8859-1?Q?=AB_ok_=BB?=", "\xAB ok \xBB"},
      // windows-1252 assigns 80-9F except 81, 8D, 8F, 90 and 9D.
      {"=?windows-1252?Q?Don=92t?=", "Don\x92t"},
      {"=?windows-1252?Q?=80_=9F?=", "\x80 \x9F"},
      {"=?windows-1252?Q?=81=8D=8F=90=9D=A0?=", "Z81Z8DZ8FZ90Z9DZA0"},
      // One word only, the ISO-8859-1 word wherever it stands.
      {"=?iso-8859-1?Q?a?= =?iso-8859-1?Q?b?=", "a =?iso-8859-1?Q?b?="},
      {"=?windows-1252?Q?x?= =?iso-8859-1?Q?y?=", "=?windows-1252?Q?x?= y"},
      {"=?utf-8?B?SGk=?=", "=?utf-8?B?SGk=?="},
      {"=?iso-8859-15?Q?abc?=", "?abc"},
      {"=?iso-8859-1?b?SGk=?=", "SGkZ"},
      {"=?iso-8859-1?Q?abc", "=?iso-8859-1?Q?abc"},
      {"x =?iso-8859-1", "x =?iso-8859-1"},
      {"x =?iso-8859-1?", "x =?iso-8859-1?"},
      // B words go group by group; a zero byte ends its group's bytes only.
      {"=?iso-8859-1?B?AGFiYWJj?=", "abc"},
      {"=?iso-8859-1?B?SGk?=", "Hi\x80"},  // the group takes the marker's "?"
      {"=?iso-8859-1?B?SGVsb?=", "Helt"},  // the marker's "=" ends the group
      // Decoded control bytes become "_"; a tab stays.
      {"Subject: =?iso-8859-1?B?YQpi?=\n", "a_b"},
      {"=?iso-8859-1?B?YQ1iDX8=?=", "a_b__"},
      {"=?iso-8859-1?B?YQli?=", "a\tb"},
  };
  for (const WordRow& row : rows) {
    SCOPED_TRACE(row.Text);
    EXPECT_EQ(DecodeHeaderText(row.Text), row.Expected);
  }
}

TEST(DecodeEncodedWords, KeepsTheTextBeforeAColon) {
  EXPECT_EQ(DecodeEncodedWords("a:b.txt"), "a:b.txt");
  EXPECT_EQ(DecodeEncodedWords("=?iso-8859-1?Q?r=E9sum=E9:1.pdf?="), "r\xE9sum\xE9:1.pdf");
  EXPECT_EQ(DecodeHeaderText("a:b.txt"), ".txt");
}

}  // namespace
}  // namespace vantrel
