/*
 * Sums up a folder of JSON run reports into a printed table, an optional JSON file and one exit
 * status. Summarise drives it: ReadSummary reduces the folder to one report per mailbox and notes
 * listed mailboxes that have none, then the table, the JSON and the status are each worked out
 * from that same Summary. Outcomes are derived from each report's exit status, so the rows, the
 * lists and the final status rest on the same value.
 */
#include "summarise.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "accounts.h"
#include "exit_status.h"
#include "text_table.h"

namespace vantrel::batch {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Sets the order of the outcome rows in both the table and the JSON. A report whose outcome is not
// listed here would still count in the totals but have no row of its own.
constexpr Outcome kOutcomes[] = {Outcome::Done,         Outcome::SomeKept,   Outcome::NotReplaced,
                                 Outcome::NotProcessed, Outcome::RetryLater, Outcome::NeedsPerson,
                                 Outcome::Usage};

std::string WholeFile(const fs::path& path) {
  // A file that cannot be opened gives an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A summary written into the folder it sums up is neither a report nor a fault.
bool IsSummary(const std::string& text) {
  // With exceptions turned off, text that is not JSON yields a discarded value, which is no
  // object, so the answer is false.
  const Json json = Json::parse(text, nullptr, false);
  return json.is_object() && json.value("report", std::string()) == "vantrel-batch summary";
}

Outcome OutcomeOfReport(const ReadReport& r) {
  return OutcomeOfExitStatus(r.exitStatus);
}

struct Row {
  std::int64_t mailboxes = 0;
  MailboxTotals totals;
  double seconds = 0;
  void Add(const ReadReport& r) {
    ++mailboxes;
    totals.messages += r.totals.messages;
    totals.removed += r.totals.removed;
    totals.bytesBefore += r.totals.bytesBefore;
    totals.bytesAfter += r.totals.bytesAfter;
    // Times are added up, so mailboxes run side by side give more seconds than the clock showed.
    seconds += r.seconds;
  }
};

std::vector<std::string> MailboxesWhere(const Summary& summary, bool (*take)(const ReadReport&)) {
  std::vector<std::string> out;
  for (const ReadReport& r : summary.reports)
    if (take(r)) out.push_back(r.mailbox);
  return out;
}

bool NeedsRerun(const ReadReport& r) {
  // Either the report's own flag or its outcome is enough. This test is separate from NeedsPerson,
  // so nothing here keeps a mailbox from appearing in both lists.
  return r.rerunNeeded || RerunNeeded(OutcomeOfReport(r));
}
bool NeedsPerson(const ReadReport& r) {
  const Outcome o = OutcomeOfReport(r);
  return o == Outcome::NeedsPerson || o == Outcome::NotProcessed || o == Outcome::Usage;
}

Json TotalsJson(const Row& row) {
  Json json;
  json["mailboxes"] = row.mailboxes;
  json["messages"] = row.totals.messages;
  json["attachments_removed"] = row.totals.removed;
  json["bytes_before"] = row.totals.bytesBefore;
  json["bytes_after"] = row.totals.bytesAfter;
  json["bytes_freed"] = row.totals.bytesBefore - row.totals.bytesAfter;
  json["seconds"] = row.seconds;
  return json;
}

}  // namespace

Summary ReadSummary(const std::string& folder, const std::vector<std::string>& listed) {
  Summary summary;
  std::map<std::string, ReadReport> byMailbox;
  std::vector<fs::path> files;
  std::error_code ec;
  // A folder that cannot be opened sets ec and gives an empty loop, so every listed mailbox then
  // ends up without a report.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".json" && entry.is_regular_file(ec))
      files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting makes the result repeatable, including which report
  // wins a tie below.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    ReadReport report;
    const std::string text = WholeFile(file);
    if (!ParseReportJson(text, report)) {
      if (!IsSummary(text)) summary.unreadable.push_back(file.string());
      continue;
    }
    // emplace leaves an existing entry alone, so a second report for a mailbox replaces the first
    // only if its start is later. With equal starts, the file first in name order stays.
    const auto [place, added] = byMailbox.emplace(report.mailbox, report);
    if (!added && place->second.started < report.started) place->second = report;
  }
  // Only the reports are moved out; the map's keys stay intact, and the lookup of listed mailboxes
  // below relies on them. The reports come out sorted by mailbox.
  for (auto& [mailbox, report] : byMailbox) summary.reports.push_back(std::move(report));
  for (const std::string& line : listed) {
    // The account line is turned into its label first, as the map is keyed by the mailbox name
    // found in the reports.
    const std::string label = MailboxLabel(line);
    if (byMailbox.count(label) == 0) summary.withoutReport.push_back(label);
  }
  return summary;
}

std::string SummaryTable(const Summary& summary) {
  TextTable table({"outcome", "mailboxes", "messages", "removed", "bytes before", "bytes after"},
                  {false, true, true, true, true, true});
  Row all;
  for (const Outcome outcome : kOutcomes) {
    Row row;
    for (const ReadReport& r : summary.reports)
      if (OutcomeOfReport(r) == outcome) row.Add(r);
    if (row.mailboxes == 0) continue;
    table.Add({OutcomeName(outcome), CountCell(row.mailboxes), CountCell(row.totals.messages),
               CountCell(row.totals.removed), CountCell(row.totals.bytesBefore),
               CountCell(row.totals.bytesAfter)});
  }
  // Summed from the reports themselves, not from the rows above, so that it does not depend on
  // kOutcomes.
  for (const ReadReport& r : summary.reports) all.Add(r);
  table.Add({"all", CountCell(all.mailboxes), CountCell(all.totals.messages),
             CountCell(all.totals.removed), CountCell(all.totals.bytesBefore),
             CountCell(all.totals.bytesAfter)});
  std::string text = table.Text();
  text += std::to_string(all.totals.bytesBefore - all.totals.bytesAfter) + " bytes freed\n";
  auto list = [&text](const std::string& heading, const std::vector<std::string>& names) {
    if (names.empty()) return;
    text += heading + " (" + std::to_string(names.size()) + "):\n";
    for (const std::string& name : names) text += "  " + name + "\n";
  };
  list("to run again", MailboxesWhere(summary, NeedsRerun));
  list("without a report", summary.withoutReport);
  list("needing a person", MailboxesWhere(summary, NeedsPerson));
  list("files that are no report", summary.unreadable);
  return text;
}

std::string SummaryJson(const Summary& summary) {
  Json json;
  // IsSummary recognises a summary by this exact text, so the two must change together; otherwise
  // a summary saved in the report folder would be listed as unreadable at the next run.
  json["report"] = "vantrel-batch summary";
  json["version"] = 1;
  Row all;
  for (const ReadReport& r : summary.reports) all.Add(r);
  json["totals"] = TotalsJson(all);
  Json outcomes = Json::object();
  for (const Outcome outcome : kOutcomes) {
    Row row;
    for (const ReadReport& r : summary.reports)
      if (OutcomeOfReport(r) == outcome) row.Add(r);
    // Outcomes without mailboxes are left out, whereas the lists below are written even when
    // empty.
    if (row.mailboxes > 0) outcomes[OutcomeName(outcome)] = TotalsJson(row);
  }
  json["outcomes"] = std::move(outcomes);
  json["rerun_needed"] = MailboxesWhere(summary, NeedsRerun);
  json["without_report"] = summary.withoutReport;
  json["needs_a_person"] = MailboxesWhere(summary, NeedsPerson);
  json["unreadable"] = summary.unreadable;
  json["exit_status"] = SummaryExitStatus(summary);
  // Mailbox and file names may hold bytes that are not valid UTF-8; the replace handler
  // substitutes them, where the default would throw.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Starts from kExitDone and lets each report, then each kind of gap, make it worse. A missing
// report counts as something to retry, an unreadable file as something not processed. With no
// reports and no gaps the result stays kExitDone.
int SummaryExitStatus(const Summary& summary) {
  int status = kExitDone;
  for (const ReadReport& r : summary.reports) status = WorseExitStatus(status, r.exitStatus);
  if (!summary.withoutReport.empty()) status = WorseExitStatus(status, kExitRetryLater);
  if (!summary.unreadable.empty()) status = WorseExitStatus(status, kExitNotProcessed);
  return status;
}

int Summarise(const BatchOptions& options) {
  std::error_code ec;
  if (!fs::is_directory(options.summariseFolder, ec)) {
    std::fprintf(stderr, "vantrel-batch: --summarise: %s is no folder\n",
                 options.summariseFolder.c_str());
    return kExitUsage;
  }
  std::vector<std::string> listed;
  std::string problem;
  if (!options.accountsFile.empty() && !ReadAccountList(options.accountsFile, listed, problem)) {
    std::fprintf(stderr, "vantrel-batch: %s\n", problem.c_str());
    return kExitUsage;
  }
  const Summary summary = ReadSummary(options.summariseFolder, listed);
  std::fputs(SummaryTable(summary).c_str(), stdout);
  // Flushed before the JSON is written, so the table comes out ahead of any error message and is
  // shown even if that write fails.
  std::fflush(stdout);
  if (!options.reportJson.empty() &&
      !WriteFileAtomically(options.reportJson, SummaryJson(summary), problem)) {
    std::fprintf(stderr, "vantrel-batch: %s\n", problem.c_str());
    // A failed write decides the status by itself, whatever the reports say.
    return kExitNotProcessed;
  }
  return SummaryExitStatus(summary);
}

}  // namespace vantrel::batch
