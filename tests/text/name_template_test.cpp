// Name templates: each template and name gives exactly this path, and a template that cannot
// be used is told with the reason.
#include "name_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "named_rows.h"

namespace vantrel {
namespace {

using testing::RowName;

// Rows below expect this character to vanish from a name, not to become "_" as the ASCII control
// characters do.
const std::string kRtlo = "\xE2\x80\xAE";  // U+202E, RIGHT-TO-LEFT OVERRIDE
// 396 letters and the 4 bytes of ".pdf" make 400. This constant and the next must stay above
// kExpandRows: all are built at run time, in the order they are defined.
const std::string k400 = std::string(396, 'n') + ".pdf";
// A name of 400 bytes in letters of two bytes: a cut at 200 bytes must fall between them.
const std::string k400Wide = [] {
  std::string s;
  // 199 letters of two bytes are 398 bytes. The row that uses this expects the first 196 bytes, 98
  // whole letters, and then ".pdf", which makes 200.
  for (int i = 0; i < 199; ++i) s += "\xC3\xA9";  // é
  return s + ".pdf";
}();

struct ExpandRow {
  const char* name;
  std::string templateText;
  NameFields fields;
  // One element per folder, the file name last; a template without "/" gives a single element.
  std::vector<std::string> path;
};

// The name comes first so that a row can leave the rest to the defaults. NameFields takes the same
// strings in another order, and as all are strings, a swap would still compile. The default date
// is read day first: 05/01/2004 gives 2004-01-05, a Monday.
NameFields Fields(std::string name, std::string sender = "Ann Smith <ann@example.org>",
                  std::string subject = "Report", std::string date = "05/01/2004   10:20") {
  return {std::move(date), std::move(sender), std::move(subject), "Inbox", std::move(name)};
}

// Only a "/" of the template splits the path; one inside a field becomes "_", so "../../etc" stays
// one folder, ".._.._etc". Fallbacks apply to a whole path element: an empty {name} after {folder}
// leaves "Inbox", while an element with nothing usable becomes "_" as a folder and "attachment" as
// the file name. In the row on a control that a removal would make, taking out D8 9C joins E2 with
// 80 AE into U+202E, so a single pass of removal would not be enough.
const ExpandRow kExpandRows[] = {
    {"year sender name",
     "{date:%Y}/{from}/{name}",
     Fields("a.pdf"),
     {"2004", "ann@example.org", "a.pdf"}},
    {"default date", "{date}_{name}", Fields("a.pdf"), {"2004-01-05_a.pdf"}},
    {"weekday and time", "{date:%a %H.%M}-{name}", Fields("a.pdf"), {"Mon 10.20-a.pdf"}},
    {"display name", "{fromname}/{subject}.{ext}", Fields("a.tar.gz"), {"Ann Smith", "Report.gz"}},
    {"quoted display name",
     "{fromname}",
     Fields("x", "\"Smith, Ann\" <ann@example.org>"),
     {"Smith, Ann"}},
    {"no display name",
     "{fromname}/{name}",
     Fields("x", "ann@example.org"),
     {"ann@example.org", "x"}},
    {"folder and literal braces", "{{{folder}}}/{name}", Fields("x"), {"{Inbox}", "x"}},
    {"undated message", "{date:%Y}/{name}", Fields("a.pdf", "a@b", "s", ""), {"undated", "a.pdf"}},
    {"windows reserved names",
     "{subject}/{name}",
     Fields("nul.txt", "a@b", "CON"),
     {"_CON", "_nul.txt"}},
    {"com and lpt ports",
     "{subject}/{name}",
     Fields("LPT9", "a@b", "com1.tar"),
     {"_com1.tar", "_LPT9"}},
    {"superscript port", "{name}", Fields("COM\xC2\xB9.txt"), {"_COM\xC2\xB9.txt"}},
    {"no port number", "{subject}/{name}", Fields("COM10", "a@b", "LPT"), {"LPT", "COM10"}},
    {"reserved word inside a name is fine", "{name}", Fields("console.txt"), {"console.txt"}},
    {"forbidden characters",
     "{subject}",
     Fields("x", "a@b", "Re: <a|b> \"c\"? *d*\\e/f"),
     {"Re_ _a_b_ _c__ _d__e_f"}},
    {"control characters",
     "{subject}",
     Fields("x", "a@b",
            "a\tb\x01"
            "c\x7f"),
     {"a_b_c_"}},
    {"trailing dots and blanks",
     "{subject}/{name}",
     Fields("file. . ", "a@b", "Report..."),
     {"Report", "file"}},
    {"dot dot", "{subject}/{name}", Fields("..", "a@b", ".."), {"_", "attachment"}},
    {"empty fields", "{subject}/{folder}{name}", Fields("", "a@b", ""), {"_", "Inbox"}},
    {"a field's slash makes no folder",
     "{subject}/{name}",
     Fields("x", "a@b", "../../etc"),
     {".._.._etc", "x"}},
    {"bidirectional override", "{name}", Fields("invoice" + kRtlo + "fdp.exe"), {"invoicefdp.exe"}},
    {"a control that a removal would make",
     "{name}",
     Fields("invoice\xE2\xD8\x9C\x80\xAE"
            "fdp.exe"),
     {"invoice"
      "fdp.exe"}},
    {"bidirectional marks in a folder",
     "{subject}/{name}",
     Fields("x", "a@b",
            "\xE2\x81\xA6"
            "a\xE2\x80\x8F"
            "b\xD8\x9C"),
     {"ab", "x"}},
    {"400 bytes keep their extension", "{name}", Fields(k400), {std::string(196, 'n') + ".pdf"}},
    {"400 bytes in a folder",
     "{subject}/{name}",
     Fields("x", "a@b", k400),
     {std::string(200, 'n'), "x"}},
    {"a cut between two-byte letters",
     "{name}",
     Fields(k400Wide),
     {k400Wide.substr(0, 196) + ".pdf"}},
};

class NameTemplateExpand : public ::testing::TestWithParam<ExpandRow> {};

TEST_P(NameTemplateExpand, GivesThePath) {
  const ExpandRow& row = GetParam();
  std::string error;
  const std::optional<NameTemplate> parsed = NameTemplate::Parse(row.templateText, error);
  // ASSERT, not EXPECT: the next line dereferences the optional, so the test has to stop here if
  // the template was refused.
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->Expand(row.fields), row.path);
}

INSTANTIATE_TEST_SUITE_P(Rows, NameTemplateExpand, ::testing::ValuesIn(kExpandRows), RowName());

struct RefusedRow {
  const char* name;
  std::string templateText;
  std::string error;  // a piece of the message
};

// An unclosed field is quoted up to the next "}", hence "{date/{name}". For a slash in a date
// format the message must carry the split form that works, "{date:%Y}/{date:%m}".
const RefusedRow kRefusedRows[] = {
    {"unknown field", "{date}/{sender}/{name}", "unknown field {sender}"},
    {"unclosed brace", "{date/{name}", "field {date/{name}"},
    {"lone closing brace", "a}b", "\"}\" that no \"{\" opens"},
    {"absolute path", "/tmp/{name}", "begins with \"/\""},
    {"empty folder", "{date}//{name}", "empty folder name"},
    {"trailing slash", "{date}/", "empty folder name"},
    {"empty template", "", "empty"},
    {"slash in a date format", "{date:%Y/%m}/{name}", "{date:%Y}/{date:%m}"},
    {"zone in a date format", "{date:%Y %z}", "conversion other than"},
    {"format ends in percent", "{date:%Y%}", "conversion other than"},
    {"empty date format", "{date:}", "needs a FORMAT"},
};

class NameTemplateRefused : public ::testing::TestWithParam<RefusedRow> {};

TEST_P(NameTemplateRefused, SaysWhy) {
  const RefusedRow& row = GetParam();
  std::string error;
  EXPECT_FALSE(NameTemplate::Parse(row.templateText, error));
  // Looks for a fragment, so the wording around it can change freely; on failure the whole message
  // is printed.
  EXPECT_NE(error.find(row.error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Rows, NameTemplateRefused, ::testing::ValuesIn(kRefusedRows), RowName());

}  // namespace
}  // namespace vantrel
