/*
 * Works out which mailboxes a command line stands for and runs them one after another. RunJobs
 * passes a summary, or a run without account list and report, straight on; otherwise MailboxesOf
 * builds the list, and each entry gets a RunBatch of its own with a copy of the options, a fresh
 * RunRecord and a MailboxReport filled from the run. A mailbox that fails does not stop those
 * after it: WorseExitStatus folds their statuses into the one returned.
 */
#include "accounts.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "batch_run.h"
#include "imap_address.h"
#include "job_options.h"
#include "report_json.h"
#include "run_record.h"
#include "summarise.h"

namespace vantrel::batch {

namespace {

namespace fs = std::filesystem;

struct Mailbox {
  std::vector<std::string> paths;  // what RunBatch takes as its operands
  std::string label;
  std::optional<int> index;  // its place in the account list
};

// The line of the list to run: --index, else the Indexed Job's own variable.
bool ChosenIndex(const BatchOptions& options, std::optional<int>& index, std::string& problem) {
  index = options.index;
  if (index) return true;
  const char* fromJob = std::getenv("JOB_COMPLETION_INDEX");
  // No variable, or an empty one, still succeeds and leaves `index` empty, which means the whole
  // list. One that is no number is an error: passed over, it would make a single pod run every
  // mailbox.
  if (fromJob == nullptr || fromJob[0] == '\0') return true;
  const int n = ParseIndex(fromJob);
  if (n < 0) {
    problem = "JOB_COMPLETION_INDEX is \"" + std::string(fromJob) + "\", not a line number";
    return false;
  }
  index = n;
  return true;
}

bool MailboxesOf(const BatchOptions& options, std::vector<Mailbox>& mailboxes,
                 std::string& problem) {
  // Without an account list all operands are one job with one report; with one, each operand is a
  // job of its own.
  if (options.accountsFile.empty()) {
    std::string label;
    for (const std::string& path : options.paths) {
      if (!label.empty()) label += ' ';
      label += MailboxLabel(path);
    }
    mailboxes.push_back({options.paths, label, std::nullopt});
    return true;
  }
  std::vector<std::string> listed;
  if (!ReadAccountList(options.accountsFile, listed, problem)) return false;
  std::optional<int> index;
  if (!ChosenIndex(options, index, problem)) return false;
  if (index) {
    // ParseCommandLine and ChosenIndex let no negative index through, so the cast keeps its value.
    // In a list of 3 mailboxes 0 to 2 are valid and 3 is refused.
    if (static_cast<std::size_t>(*index) >= listed.size()) {
      problem = "the account list " + options.accountsFile + " has " +
                std::to_string(listed.size()) + " mailboxes, so no line " + std::to_string(*index) +
                " (they count from 0)";
      return false;
    }
    mailboxes.push_back({{listed[*index]}, MailboxLabel(listed[*index]), index});
    return true;
  }
  for (const std::string& path : options.paths)
    mailboxes.push_back({{path}, MailboxLabel(path), std::nullopt});
  for (std::size_t i = 0; i < listed.size(); ++i)
    mailboxes.push_back({{listed[i]}, MailboxLabel(listed[i]), static_cast<int>(i)});
  if (mailboxes.empty()) problem = "the account list " + options.accountsFile + " is empty";
  return !mailboxes.empty();
}

}  // namespace

bool ReadAccountList(const std::string& path, std::vector<std::string>& mailboxes,
                     std::string& problem) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = "cannot read the account list " + path;
    return false;
  }
  for (std::string line; std::getline(in, line);) {
    // The "\r" of a Windows line end counts as blank, as the file is read in binary. In "  a b \r"
    // first is 2 and last is 4, so 3 characters are kept: "a b".
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    const std::size_t last = line.find_last_not_of(" \t\r");
    mailboxes.push_back(line.substr(first, last - first + 1));
  }
  return true;
}

std::string MailboxLabel(const std::string& mailbox) {
  return imap::WithoutPassword(mailbox);
}

int RunJobs(const BatchOptions& options) {
  if (!options.summariseFolder.empty()) return Summarise(options);
  if (options.accountsFile.empty() && options.reportJson.empty()) return RunBatch(options);

  std::vector<Mailbox> mailboxes;
  std::string problem;
  if (!MailboxesOf(options, mailboxes, problem)) {
    std::fprintf(stderr, "vantrel-batch: %s\n", problem.c_str());
    return kExitUsage;
  }
  // With an account list the reports go into a folder, one file per mailbox. The folder is
  // made before any mailbox runs: a report that cannot be written is told at once.
  const bool reportFolder = !options.accountsFile.empty() && !options.reportJson.empty();
  if (!options.reportJson.empty()) {
    // A bare file name has an empty parent_path; made absolute first, it gives the current folder.
    const fs::path folder = reportFolder ? fs::path(options.reportJson)
                                         : fs::absolute(options.reportJson).parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
      std::fprintf(stderr, "vantrel-batch: the report folder %s cannot be made%s\n",
                   folder.string().c_str(), ec ? (": " + ec.message()).c_str() : "");
      return kExitNeedsPerson;
    }
  }
  const std::string host = ThisHostName();
  int status = kExitDone;
  for (const Mailbox& mailbox : mailboxes) {
    BatchOptions one = options;
    one.paths = mailbox.paths;
    RunRecord record;
    // `record` must outlive the call of RunBatch, which reaches it through this pointer; its
    // folders are read afterwards.
    one.record = &record;
    MailboxReport report;
    report.mailbox = mailbox.label;
    report.index = mailbox.index;
    report.host = host;
    report.started = UtcNow();
    // The length is taken from the steady clock: a change of the system's time would falsify it
    // otherwise.
    const auto start = std::chrono::steady_clock::now();
    report.exitStatus = RunBatch(one);
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report.folders = record.Folders();
    if (mailboxes.size() > 1 && !options.quiet) {
      std::fprintf(stderr, "vantrel-batch: %s: %s\n", mailbox.label.c_str(),
                   OutcomeName(OutcomeOfExitStatus(report.exitStatus)));
    }
    // The report keeps the status of the run itself; a report that cannot be written worsens only
    // what RunJobs returns.
    int mailboxStatus = report.exitStatus;
    if (!options.reportJson.empty()) {
      const std::string path =
          reportFolder ? (fs::path(options.reportJson) / ReportFileName(mailbox.label)).string()
                       : options.reportJson;
      if (!WriteFileAtomically(path, ReportJson(report), problem)) {
        // The mailbox's work stands; once the folder is mended, a rerun finds it done and
        // writes the report.
        std::fprintf(stderr, "vantrel-batch: %s: no report: %s\n", mailbox.label.c_str(),
                     problem.c_str());
        mailboxStatus = WorseExitStatus(mailboxStatus, kExitNeedsPerson);
      }
    }
    status = WorseExitStatus(status, mailboxStatus);
  }
  return status;
}

}  // namespace vantrel::batch
