// One job per mailbox as an engine runs it: the account list and its --index, the report of
// each mailbox, the exit statuses that tell done, retry later and needs a person apart, and
// --summarise over a folder of reports.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "batch_harness.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// One message with a PDF attachment that --delete removes.
std::string OneAttachmentMbox(const std::string& subject) {
  return "From a@example.org Mon Oct  2 15:57:07 2023\n"
         "Subject: " +
         subject +
         "\n"
         "Content-Type: multipart/mixed; boundary=\"b\"\n"
         "\n"
         "--b\n"
         "Content-Type: text/plain\n"
         "\n"
         "hello\n"
         "--b\n"
         "Content-Type: application/pdf; name=\"a.pdf\"\n"
         "Content-Transfer-Encoding: base64\n"
         "\n" +
         Base64Lines(std::string(3000, 'x')) +
         "--b--\n"
         "\n";
}

// A port on the loopback that nothing listens on: bound, then closed.
int ClosedPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  close(s);
  return ntohs(address.sin_port);
}

std::vector<Json> Reports(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<Json> out;
  for (const fs::path& file : files) {
    EXPECT_EQ(file.extension(), ".json") << file;
    out.push_back(Json::parse(ReadFile(file.string())));
  }
  return out;
}

class AccountList : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.mbox", "b.mbox", "c.mbox"})
      WriteFile(dir_.Path(name), OneAttachmentMbox(name));
    WriteFile(dir_.Path("list"),
              "# mailboxes of the server\n"
              "\n"
              "  a.mbox  \n"
              "   # b.mbox is not one\n"
              "b.mbox\r\n"
              "c.mbox\n");
  }
  ToolResult Run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    std::vector<std::string> all{"--delete", "--accounts", "list", "--report-json", "reports"};
    all.insert(all.end(), args.begin(), args.end());
    return RunTool(all, dir_.Root(), std::move(env));
  }
  bool Cleaned(const std::string& name) { return fs::exists(dir_.Path(name + ".new")); }
  ScratchDir dir_;
};

// --index and $JOB_COMPLETION_INDEX count the mailboxes, not the skipped lines, from 0;
// the one chosen alone is run and reported.
TEST_F(AccountList, IndexTakesOneMailboxCountedFromZeroWithoutSkippedLines) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string cleaned;
  };
  const std::vector<Case> cases = {
      {{"--index", "1"}, {}, "b"},
      {{}, {"JOB_COMPLETION_INDEX=2"}, "c"},
      {{"--index", "0"}, {"JOB_COMPLETION_INDEX=2"}, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cleaned);
    for (const char* name : {"a.new", "b.new", "c.new"}) fs::remove(dir_.Path(name));
    fs::remove_all(dir_.Path("reports"));
    const ToolResult r = Run(c.args, c.env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const std::string name : {"a", "b", "c"}) EXPECT_EQ(Cleaned(name), name == c.cleaned);
    const std::vector<Json> reports = Reports(dir_.Path("reports"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["mailbox"], c.cleaned + ".mbox");
    EXPECT_EQ(reports[0]["index"], c.cleaned[0] - 'a');
  }
}

TEST_F(AccountList, WithoutIndexEveryMailboxRunsInTurnEachWithItsReport) {
  WriteFile(dir_.Path("d.mbox"), OneAttachmentMbox("d"));
  const ToolResult r = Run({"d.mbox"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const std::string name : {"a", "b", "c", "d"}) EXPECT_TRUE(Cleaned(name)) << name;
  const std::vector<Json> reports = Reports(dir_.Path("reports"));
  ASSERT_EQ(reports.size(), 4u);
  for (const Json& report : reports) {
    const std::string mailbox = report["mailbox"];
    const std::string newFile = mailbox.substr(0, 1) + ".new";
    EXPECT_EQ(report["report"], "vantrel-batch mailbox");
    EXPECT_EQ(report["outcome"], "done");
    EXPECT_EQ(report["exit_status"], 0);
    EXPECT_EQ(report["rerun_needed"], false);
    EXPECT_EQ(report["messages"], 1);
    EXPECT_EQ(report["attachments_removed"], 1);
    EXPECT_EQ(report["bytes_before"], fs::file_size(dir_.Path(mailbox)));
    EXPECT_EQ(report["bytes_after"], fs::file_size(dir_.Path(newFile)));
    ASSERT_EQ(report["folders"].size(), 1u);
    EXPECT_EQ(report["folders"][0]["folder"], mailbox);
    EXPECT_EQ(report["folders"][0]["status"], "done");
    EXPECT_TRUE(report["seconds"].is_number());
    EXPECT_EQ(report["started"].get<std::string>().size(), 20u);
    // Given on the command line, d is no line of the list.
    EXPECT_EQ(report["index"].is_null(), mailbox == "d.mbox");
  }
  // A rerun writes the same files again, no second report per mailbox.
  EXPECT_EQ(Run({"d.mbox"}).exitCode, 0);
  EXPECT_EQ(Reports(dir_.Path("reports")).size(), 4u);
}

// Usage errors are told before anything runs.
TEST_F(AccountList, BadListOrIndexIsAUsageError) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string said;
  };
  const std::vector<Case> cases = {
      {{"--index", "3"}, {}, "has 3 mailboxes, so no line 3"},
      {{"--index", "-1"}, {}, "--index needs a line number"},
      {{"--index", "x"}, {}, "--index needs a line number"},
      {{}, {"JOB_COMPLETION_INDEX=one"}, "JOB_COMPLETION_INDEX is \"one\""},
      {{"--index", "0", "a.mbox"}, {}, "give no MAILFILE"},
      {{"--throttle-wait", "-5"}, {}, "--throttle-wait needs a whole number of seconds"},
      {{"--throttle-wait", "soon"}, {}, "--throttle-wait needs a whole number of seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    const ToolResult r = Run(c.args, c.env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Contains(r.err, c.said));
    EXPECT_FALSE(Cleaned("a") || Cleaned("b") || Cleaned("c"));
  }
  EXPECT_TRUE(Contains(RunTool({"--index", "0", "a.mbox"}, dir_.Root()).err,
                       "--index goes with --accounts"));
  const ToolResult missing = RunTool({"--accounts", "nowhere"}, dir_.Root());
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(Contains(missing.err, "cannot read the account list nowhere"));
}

// The exit status of one mailbox, and the outcome its report names.
TEST(BatchJobExit, StatusAndOutcomePerMailbox) {
  ScratchDir dir;
  WriteFile(dir.Path("a.mbox"), OneAttachmentMbox("a"));
  const std::string refused =
      "imaps://alice:hunter2@127.0.0.1:" + std::to_string(ClosedPort()) + "/INBOX";
  struct Case {
    std::string mailbox;
    int exitCode;
    std::string outcome;
    bool rerun;
  };
  const std::vector<Case> cases = {
      {"a.mbox", 0, "done", false},
      {"missing.mbox", 2, "not processed", false},
      // Nothing listens: the server may be down for a while.
      {"imaps://alice@127.0.0.1:" + std::to_string(ClosedPort()) + "/INBOX", 75, "retry later",
       true},
      // A password in the address is refused, and never written anywhere.
      {refused, 1, "usage error", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mailbox);
    fs::remove(dir.Path("a.new"));
    fs::remove(dir.Path("r.json"));
    const ToolResult r = RunTool({"--delete", "--report-json", "r.json", c.mailbox}, dir.Root(),
                                 {"VANTREL_IMAP_PASSWORD=pw"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const std::string text = ReadFile(dir.Path("r.json"));
    const Json report = Json::parse(text);
    EXPECT_EQ(report["outcome"], c.outcome);
    EXPECT_EQ(report["exit_status"], c.exitCode);
    EXPECT_EQ(report["rerun_needed"], c.rerun);
    EXPECT_EQ(report["index"], nullptr);
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(r.err.find("hunter2"), std::string::npos) << r.err;
  }
}

// A report that could not be written is told before the mailbox runs: a person must mend
// the folder, and nothing was done that a rerun would have to find.
TEST(BatchJobExit, ReportFolderThatCannotBeMadeNeedsAPersonBeforeAnyRun) {
  ScratchDir dir;
  WriteFile(dir.Path("a.mbox"), OneAttachmentMbox("a"));
  WriteFile(dir.Path("list"), "a.mbox\n");
  WriteFile(dir.Path("plain"), "a file, no folder");
  const std::vector<std::vector<std::string>> runs = {
      {"--delete", "--report-json", "plain/r.json", "a.mbox"},
      {"--delete", "--accounts", "list", "--report-json", "plain/reports"}};
  for (const std::vector<std::string>& args : runs) {
    const ToolResult r = RunTool(args, dir.Root());
    EXPECT_EQ(r.exitCode, 76) << r.err;
    EXPECT_TRUE(Contains(r.err, "the report folder"));
    EXPECT_FALSE(fs::exists(dir.Path("a.new")));
  }
}

// Reports written by jobs on several machines, one of each outcome.
void WriteReport(const fs::path& folder, const std::string& file, const std::string& mailbox,
                 int status, bool rerun, int messages, int before, int after,
                 const std::string& started = "2027-01-03T10:00:00Z") {
  Json report = {{"report", "vantrel-batch mailbox"},
                 {"version", 1},
                 {"mailbox", mailbox},
                 {"started", started},
                 {"seconds", 1.5},
                 {"exit_status", status},
                 {"rerun_needed", rerun},
                 {"messages", messages},
                 {"attachments_removed", messages},
                 {"bytes_before", before},
                 {"bytes_after", after}};
  WriteFile((folder / file).string(), report.dump());
}

TEST(BatchSummarise, TotalsPerOutcomeAndTheMailboxesToRunAgainOrToLookAt) {
  ScratchDir dir;
  const fs::path reports = dir.Path("reports");
  fs::create_directories(reports);
  WriteReport(reports, "1.json", "alice", 0, false, 10, 1000, 400);
  WriteReport(reports, "2.json", "bob", 0, false, 5, 500, 300);
  WriteReport(reports, "3.json", "carol", 75, true, 2, 200, 200);
  WriteReport(reports, "4.json", "dave", 76, false, 0, 0, 0);
  // An older report of bob's, under another name: the later one counts.
  WriteReport(reports, "0.json", "bob", 75, true, 1, 1, 1, "2027-01-02T10:00:00Z");
  WriteFile((reports / "5.json").string(), "{\"cut\": ");
  WriteFile((reports / "notes.txt").string(), "not a report");
  WriteFile(dir.Path("list"), "alice\nbob\ncarol\ndave\n# comment\nerin\n");

  const ToolResult r = RunTool(
      {"--summarise", "reports", "--accounts", "list", "--report-json", "reports/summary.json"},
      dir.Root());
  EXPECT_EQ(r.exitCode, 76) << r.err;
  EXPECT_EQ(r.out,
            "outcome         mailboxes  messages  removed  bytes before  bytes after\n"
            "done                    2        15       15          1500          700\n"
            "retry later             1         2        2           200          200\n"
            "needs a person          1         0        0             0            0\n"
            "all                     4        17       17          1700          900\n"
            "800 bytes freed\n"
            "to run again (1):\n"
            "  carol\n"
            "without a report (1):\n"
            "  erin\n"
            "needing a person (1):\n"
            "  dave\n"
            "files that are no report (1):\n"
            "  reports/5.json\n");
  const Json summary = Json::parse(ReadFile(dir.Path("reports/summary.json")));
  EXPECT_EQ(summary["report"], "vantrel-batch summary");
  EXPECT_EQ(summary["totals"]["mailboxes"], 4);
  EXPECT_EQ(summary["totals"]["bytes_freed"], 800);
  EXPECT_EQ(summary["outcomes"]["done"]["mailboxes"], 2);
  EXPECT_EQ(summary["outcomes"]["retry later"]["messages"], 2);
  EXPECT_EQ(summary["rerun_needed"], Json::array({"carol"}));
  EXPECT_EQ(summary["without_report"], Json::array({"erin"}));
  EXPECT_EQ(summary["needs_a_person"], Json::array({"dave"}));
  EXPECT_EQ(summary["exit_status"], 76);

  // The summary in the folder is no report and no fault the next time; with every mailbox
  // done the status is 0, and one left to run is 75.
  fs::remove(reports / "5.json");
  WriteReport(reports, "3.json", "carol", 0, false, 2, 200, 100);
  WriteReport(reports, "4.json", "dave", 3, false, 0, 0, 0);
  EXPECT_EQ(RunTool({"--summarise", "reports"}, dir.Root()).exitCode, 3);
  const ToolResult left = RunTool({"--summarise", "reports", "--accounts", "list"}, dir.Root());
  EXPECT_EQ(left.exitCode, 75);
  EXPECT_TRUE(Contains(left.out, "without a report (1):\n  erin\n"));
  EXPECT_EQ(left.out.find("no report ("), std::string::npos);
}

}  // namespace
}  // namespace vantrel::testing
