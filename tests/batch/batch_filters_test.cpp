// Choosing messages by date, sender and recipient, together with size and type, over
// generated mail; and the dry run, which must decide as the run and write nothing.
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "batch_harness.h"
#include "named_rows.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// Today for --older-than: the tool reads it from VANTREL_BATCH_TEST_NOW (local time; the
// tests run the tool in UTC).
const std::string kNow = "VANTREL_BATCH_TEST_NOW=2024-03-31 12:00";

// One Date field per message, at the edges of the cut-offs the table uses.
const char* const kDates =
    "Sun, 31 Dec 2023 23:59:00 +0000"   // 1: the last minute before 2024
    "|Mon, 1 Jan 2024 00:00:00 +0000"   // 2: the first minute of 2024
    "|Mon, 1 Jan 2024 00:30:00 +0100"   // 3: in UTC still 2023
    "|none"                             // 4: no Date field
    "|Fri, 29 Dec 2023 20:00:00 -0500"  // 5: in UTC already 30 December
    "|Thu, 29 Feb 2024 11:59:00 +0000"  // 6: a minute more than a month before today
    "|Thu, 29 Feb 2024 12:00:00 +0000"  // 7: exactly a month before today
    "|sometime last week";              // 8: no date that can be read
// RFC 2047 names in other letter cases than the filters give.
const char* const kSenders =
    "=?UTF-8?Q?J=C3=96RG_M=C3=BCller?= <jm@example.de>"
    "|=?iso-8859-1?Q?Ren=E9?= <rene@example.com>"
    "|Anna <ANNA@Example.org>"
    "|=?UTF-8?B?0JjQstCw0L0=?= <ivan@example.ru>";  // Иван
const char* const kRecipients = "Team <team@example.com>|=?UTF-8?Q?B=C3=96SS?= <boss@example.net>";

struct Row {
  int message = 0;
  std::string name;
  long mailKB = 0;
};

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

// The rows of --list output after its header row.
std::vector<Row> ListRows(const std::string& out) {
  std::vector<Row> rows;
  std::size_t start = out.find('\n') + 1;
  for (std::size_t lf; (lf = out.find('\n', start)) != std::string::npos; start = lf + 1) {
    const std::vector<std::string> f = Fields(out.substr(start, lf - start));
    rows.push_back({std::stoi(f[0]), f[5], std::stol(f[6])});
  }
  return rows;
}

bool operator==(const Row& a, const Row& b) {
  return a.message == b.message && a.name == b.name && a.mailKB == b.mailKB;
}
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << r.message << " " << r.name << " " << r.mailKB;
}

std::string LastExtensionOf(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

struct FilterCase {
  const char* name;
  std::vector<std::string> filters;
  std::set<int> messages;  // the messages whose attachments the filters choose
  long largerThanKB = -1;  // and of them those larger, when set
  std::string ext;         // and of them those of this extension, when set
};

const FilterCase kFilterCases[] = {
    {"BeforeADayByTheTimeInUtc", {"--before", "2024-01-01"}, {1, 3, 5}, -1, ""},
    {"OlderThanAMonthGoesBackInTheCalendar", {"--older-than", "1m"}, {1, 2, 3, 5, 6}, -1, ""},
    {"OlderThanWeeksCountsDays", {"--older-than", "5w"}, {1, 2, 3, 5}, -1, ""},
    {"OlderThanDaysWithoutUnit", {"--older-than", "30"}, {1, 2, 3, 5, 6, 7}, -1, ""},
    {"OlderThanAndBeforeBothHold",
     {"--older-than", "1m", "--before", "2024-01-01"},
     {1, 3, 5},
     -1,
     ""},
    {"FromAPieceOfADecodedNameInAnyCase", {"--from", "j\u00f6rg m\u00dcLLER"}, {1, 5}, -1, ""},
    {"FromAPieceOfTheAddress", {"--from", "anna@example.ORG"}, {3, 7}, -1, ""},
    {"FromCyrillicInAnyCase", {"--from", "\u0438\u0432\u0410\u041d"}, {4, 8}, -1, ""},
    {"ToADecodedName", {"--to", "b\u00f6ss"}, {2, 4, 6, 8}, -1, ""},
    {"FromAndToBothHold", {"--from", "RENE@", "--to", "boss"}, {2, 6}, -1, ""},
    {"FromAndToAndDateAllHold",
     {"--from", "ren\u00c9", "--to", "boss", "--before", "2024-02-01"},
     {2},
     -1,
     ""},
    {"DateWithType", {"--before", "2024-01-01", "--ext", "pdf,txt"}, {1, 3, 5}, -1, "pdf,txt"},
    {"DateWithSize", {"--older-than", "1m", "--larger-than", "20"}, {1, 2, 3, 5, 6}, 20, ""},
    {"SenderWithSizeAndType",
     {"--from", "example.com", "--larger-than", "10", "--ext", "jpg"},
     {2, 6},
     10,
     "jpg"},
};

class BatchFilters : public ::testing::TestWithParam<FilterCase> {
 protected:
  static void SetUpTestSuite() { mail_ = new std::string(Generate()); }
  static void TearDownTestSuite() {
    delete mail_;
    mail_ = nullptr;
  }
  static std::string Generate() {
    ScratchDir dir;
    const std::string path = dir.Path("g.mbox");
    const std::string command =
        std::string("python3 '") + VANTREL_MAILGEN +
        "' --quiet --seed 21 --messages 8 --plain 0 --expunged 0 --forwarded 0"
        " --encoded-words 0 --attachments 2:3 --attachment-size 1K:40K --types jpg,pdf,txt"
        " --dates '" +
        kDates + "' --senders '" + kSenders + "' --recipients '" + kRecipients + "' -o '" + path +
        "'";
    if (std::system(command.c_str()) != 0) return {};
    return ReadFile(path);
  }
  static std::string* mail_;
};
std::string* BatchFilters::mail_ = nullptr;

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The filters choose the --list rows, and --delete removes exactly the attachments of those
// rows: its new file is that of --decisions deleting them and keeping the others.
TEST_P(BatchFilters, ChooseTheListRowsAndWhatIsDeleted) {
  if (mail_->empty()) GTEST_SKIP() << "python3 is not there to run tools/mailgen";
  const FilterCase& c = GetParam();
  ScratchDir dir;
  WriteFile(dir.Path("m.mbox"), *mail_);
  const ToolResult all = RunTool({"--list", "m.mbox"}, dir.Root(), {kNow});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  const std::vector<Row> rows = ListRows(all.out);
  ASSERT_GE(rows.size(), 16u);

  std::vector<Row> chosen;
  std::string decisions;
  for (const Row& row : rows) {
    const std::string ext = "," + c.ext + ",";
    const bool take =
        c.messages.count(row.message) != 0 && row.mailKB > c.largerThanKB &&
        (c.ext.empty() || ext.find("," + LastExtensionOf(row.name) + ",") != std::string::npos);
    if (take) chosen.push_back(row);
    decisions += take ? "delete\n" : "keep\n";
  }
  const ToolResult list = RunTool(With({"--list", "m.mbox"}, c.filters), dir.Root(), {kNow});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(ListRows(list.out), chosen);

  const ToolResult removal = RunTool(With({"--delete", "m.mbox"}, c.filters), dir.Root(), {kNow});
  ASSERT_EQ(removal.exitCode, 0) << removal.err;
  const std::string filtered = ReadFile(dir.Path("m.new"));
  WriteFile(dir.Path("decisions"), decisions);
  const ToolResult planned = RunTool({"--decisions", "decisions", "m.mbox"}, dir.Root(), {kNow});
  ASSERT_EQ(planned.exitCode, 0) << planned.err;
  EXPECT_TRUE(SameBytes(filtered, ReadFile(dir.Path("m.new"))));
  EXPECT_TRUE(SameBytes(ReadFile(dir.Path("m.mbox")), *mail_)) << "the mail file was changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchFilters, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct UsageRow {
  const char* name;
  std::vector<std::string> args;
};

const UsageRow kUsageRows[] = {
    {"age with an unknown unit", {"--older-than", "3x"}},
    {"negative age", {"--older-than", "-3d"}},
    {"age without a number", {"--older-than", "d"}},
    {"day that no month has", {"--before", "2024-02-30"}},
    {"day with a short year", {"--before", "24-01-01"}},
    {"empty sender", {"--from", ""}},
    {"dry run without a removal", {"--dry-run"}},
    {"dry run of a listing", {"--list", "--dry-run"}},
    {"save once without detach", {"--delete", "--save-once"}},
    {"unknown placeholders", {"--delete", "--placeholders", "outlook"}},
};

class BatchFilterOptions : public ::testing::TestWithParam<UsageRow> {};

TEST_P(BatchFilterOptions, BadValuesAreUsageErrors) {
  ScratchDir dir;
  const ToolResult r = RunTool(With(GetParam().args, {"m.mbox"}), dir.Root());
  EXPECT_EQ(r.exitCode, 1) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Rows, BatchFilterOptions, ::testing::ValuesIn(kUsageRows),
                         testing::RowName());

// Every file below the folder with its bytes and time of change.
std::map<std::string, std::pair<std::string, fs::file_time_type>> Tree(const fs::path& root) {
  std::map<std::string, std::pair<std::string, fs::file_time_type>> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (name.starts_with(".tool-")) continue;
    tree[name] = {entry.is_regular_file() ? ReadFile(entry.path().string()) : "(folder)",
                  entry.last_write_time()};
  }
  return tree;
}

// The numbers of a table row, in order.
std::vector<long> Numbers(const std::string& row) {
  std::vector<long> numbers;
  std::istringstream words(row);
  for (std::string word; words >> word;)
    if (word.find_first_not_of("0123456789") == std::string::npos)
      numbers.push_back(std::stol(word));
  return numbers;
}

std::string After(const std::string& text, const std::string& marker) {
  const std::size_t at = text.find(marker);
  return at == std::string::npos ? "" : text.substr(at + marker.size());
}

// The messages of an mbox text as a Maildir's files in cur/, each without its separator.
void WriteAsMaildir(const fs::path& folder, const std::string& mbox) {
  for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(folder / sub);
  std::vector<std::string> messages;
  std::istringstream lines(mbox);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("From ")) {
      messages.emplace_back();
      continue;
    }
    if (!messages.empty()) messages.back() += line + "\n";
  }
  for (std::size_t i = 0; i < messages.size(); ++i)
    WriteFile((folder / "cur" / (std::to_string(1000 + i) + ".M1P1.host:2,S")).string(),
              messages[i]);
}

// A dry run over a folder of two mail files, one in a profile-like subfolder, and a Maildir:
// nothing in the tree changes (no new file, no saved file, no folder, no backup, not even a
// time), and its figures are those the real run then gives.
TEST_F(BatchFilters, DryRunWritesNothingAndItsFiguresAreTheRunsFigures) {
  if (mail_->empty()) GTEST_SKIP() << "python3 is not there to run tools/mailgen";
  ScratchDir dir;
  fs::create_directories(dir.Path("Mail/Local Folders"));
  WriteFile(dir.Path("Mail/Inbox"), *mail_);
  WriteFile(dir.Path("Mail/Local Folders/Old"), *mail_);
  WriteAsMaildir(dir.Path("Mail/Archive"), *mail_);
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& entry : fs::recursive_directory_iterator(dir.Root()))
    fs::last_write_time(entry.path(), old);

  for (const std::string mode : {"--delete", "--detach"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> args{mode};
    if (mode == "--detach") args.push_back(dir.Path("saved"));
    args = With(args, {"--older-than", "1m", "--larger-than", "5", "--replace", "Mail"});
    const auto before = Tree(dir.Root());
    const ToolResult dry = RunTool(With(args, {"--dry-run"}), dir.Root(), {kNow});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_TRUE(Tree(dir.Root()) == before) << "the dry run changed the tree";
    EXPECT_EQ(dry.out.rfind("Dry run: nothing was written.\n", 0), 0u) << dry.out;
    EXPECT_NE(dry.out.find("The largest attachments it would remove:"), std::string::npos);

    const ToolResult real = RunTool(args, dir.Root(), {kNow});
    ASSERT_EQ(real.exitCode, 0) << real.err;
    // Each file's row: path, messages, removed, bytes before, bytes after, then what the
    // dry run would free and what the run's table says became of the file.
    for (const std::string file : {"Mail/Inbox", "Mail/Local Folders/Old"}) {
      const std::string dryRow = After(dry.out, "\n" + file + " ");
      const std::string realRow = After(real.err, "\n" + file + " ");
      ASSERT_FALSE(dryRow.empty() || realRow.empty()) << dry.out << real.err;
      const std::vector<long> dryFigures = Numbers(dryRow.substr(0, dryRow.find('\n')));
      const std::vector<long> realFigures = Numbers(realRow.substr(0, realRow.find('\n')));
      ASSERT_EQ(dryFigures.size(), 5u) << dryRow;  // messages, removed, before, after, freed
      ASSERT_EQ(realFigures.size(), 4u) << realRow;
      EXPECT_EQ(std::vector<long>(dryFigures.begin(), dryFigures.begin() + 4), realFigures);
      const long freed = dryFigures[4];
      const std::string newFile = ReadFile(dir.Path(file));  // in the mail file's place now
      EXPECT_EQ(freed, static_cast<long>(mail_->size() - newFile.size()));
    }
    // The Maildir's row: its messages and what the run freed in the folder, message by message.
    const std::string dryRow = After(dry.out, "\nMail/Archive ");
    const std::string realRow = After(real.err, "\nMail/Archive ");
    ASSERT_FALSE(dryRow.empty() || realRow.empty()) << dry.out << real.err;
    const std::vector<long> dryFigures = Numbers(dryRow.substr(0, dryRow.find('\n')));
    const std::vector<long> realFigures = Numbers(realRow.substr(0, realRow.find('\n')));
    ASSERT_EQ(dryFigures.size(), 5u) << dryRow;
    ASSERT_EQ(realFigures.size(), 4u) << realRow;
    EXPECT_EQ(std::vector<long>(dryFigures.begin(), dryFigures.begin() + 4), realFigures);
    EXPECT_GT(dryFigures[1], 0) << "nothing removed in the Maildir";
    // The largest attachments are numbered through the folder as in the mail files.
    EXPECT_NE(dry.out.find("Mail/Archive                41.5 KiB        2"), std::string::npos)
        << dry.out;
    long onDisk = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path("Mail/Archive/cur")))
      onDisk += static_cast<long>(entry.file_size());
    EXPECT_EQ(dryFigures[3], onDisk);
    EXPECT_EQ(dryFigures[4], dryFigures[2] - onDisk);
    // Back to the originals for the next mode.
    fs::remove_all(dir.Path("saved"));
    for (const auto& entry : fs::directory_iterator(dir.Root()))
      if (entry.path().filename().string().starts_with("Vantrel backup")) fs::remove_all(entry);
    WriteFile(dir.Path("Mail/Inbox"), *mail_);
    WriteFile(dir.Path("Mail/Local Folders/Old"), *mail_);
    fs::remove_all(dir.Path("Mail/Archive"));
    WriteAsMaildir(dir.Path("Mail/Archive"), *mail_);
  }
}

}  // namespace
}  // namespace vantrel::testing
