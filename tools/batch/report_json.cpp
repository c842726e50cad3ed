/*
 * Builds a mailbox's result as JSON text, reads such text back, names its file and writes it
 * durably. ReportJson takes its sums from TotalsOf and its outcome from the exit status;
 * ParseReportJson looks up the same top-level keys, so a key renamed in one must be renamed in the
 * other. The functions share no state.
 */
#include "report_json.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "durable_files.h"

namespace vantrel::batch {

namespace {

using Json = nlohmann::ordered_json;

// Paths need not be UTF-8; a byte that is not is replaced rather than refused.
std::string Dump(const Json& json) {
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

MailboxTotals TotalsOf(const std::vector<FolderRecord>& folders) {
  MailboxTotals totals;
  for (const FolderRecord& f : folders) {
    totals.messages += f.messages;
    totals.removed += f.removed;
    totals.bytesBefore += f.bytesBefore;
    // A negative count marks a folder without a new file: folders going from 100 to 40 bytes and
    // from 50 to -1 sum to 150 before and 90 after.
    totals.bytesAfter += f.bytesAfter < 0 ? f.bytesBefore : f.bytesAfter;
  }
  return totals;
}

std::string ReportJson(const MailboxReport& report) {
  const Outcome outcome = OutcomeOfExitStatus(report.exitStatus);
  const MailboxTotals totals = TotalsOf(report.folders);
  Json json;
  json["report"] = "vantrel-batch mailbox";
  json["version"] = 1;
  json["mailbox"] = report.mailbox;
  json["index"] = report.index ? Json(*report.index) : Json(nullptr);
  json["host"] = report.host;
  json["started"] = report.started;
  json["seconds"] = report.seconds;
  json["outcome"] = OutcomeName(outcome);
  json["exit_status"] = report.exitStatus;
  json["rerun_needed"] = RerunNeeded(outcome);
  json["messages"] = totals.messages;
  json["attachments_removed"] = totals.removed;
  json["bytes_before"] = totals.bytesBefore;
  json["bytes_after"] = totals.bytesAfter;
  Json folders = Json::array();
  for (const FolderRecord& f : report.folders) {
    Json folder;
    folder["folder"] = f.folder;
    folder["messages"] = f.messages;
    folder["attachments_removed"] = f.removed;
    folder["bytes_before"] = f.bytesBefore;
    // Null here tells a folder without a new file from one emptied to 0 bytes, a difference the
    // totals do not show.
    folder["bytes_after"] = f.bytesAfter < 0 ? Json(nullptr) : Json(f.bytesAfter);
    folder["status"] = f.status;
    folder["outcome"] = OutcomeName(f.outcome);
    folders.push_back(std::move(folder));
  }
  json["folders"] = std::move(folders);
  return Dump(json);
}

bool ParseReportJson(const std::string& text, ReadReport& out) {
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object() ||
      json.value("report", std::string()) != "vantrel-batch mailbox")
    return false;
  try {
    // at() throws when the key is missing, so a report without mailbox or exit_status is refused;
    // the other fields fall back to defaults. After a false, `out` may be partly filled.
    out.mailbox = json.at("mailbox").get<std::string>();
    out.started = json.value("started", std::string());
    out.seconds = json.value("seconds", 0.0);
    out.exitStatus = json.at("exit_status").get<int>();
    out.rerunNeeded = json.value("rerun_needed", false);
    out.totals.messages = json.value("messages", std::int64_t{0});
    out.totals.removed = json.value("attachments_removed", std::int64_t{0});
    out.totals.bytesBefore = json.value("bytes_before", std::int64_t{0});
    out.totals.bytesAfter = json.value("bytes_after", std::int64_t{0});
  } catch (const Json::exception&) {
    return false;
  }
  return true;
}

std::string ReportFileName(const std::string& mailbox) {
  std::string name;
  for (const char c : mailbox) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::strchr("@._+-", c) != nullptr;
    // strchr also finds the terminating zero of its list, so a zero byte in the name needs this
    // test of its own.
    name += kept && c != '\0' ? c : '_';
  }
  // At most 80 characters, then a dash, 8 hex digits and ".json": 94 in all. The hash below covers
  // the uncut name.
  if (name.size() > 80) name.resize(80);
  // FNV-1a: the name alone may be the same for two mailboxes ("a/b", "a:b").
  std::uint32_t hash = 2166136261u;
  for (const char c : mailbox) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", hash);
  return name + "-" + hex + ".json";
}

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& problem) {
  const std::string temporary = path + ".tmp-" + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      problem = "cannot write " + temporary + ": " + std::strerror(errno);
      std::error_code ec;
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  std::error_code ec;
  // Data before name: renamed first, a power cut could leave `path` naming a file whose bytes
  // never reached the disk.
  if (!stores::SyncFile(temporary, problem)) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    problem = "cannot put the report in place as " + path + ": " + ec.message();
    std::filesystem::remove(temporary, ec);
    return false;
  }
  // A false from here comes after the rename, so the new report is already in place.
  return stores::SyncFolder(path, problem);
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string ThisHostName() {
  char name[256] = {};
  // One byte less than the zeroed buffer, so a name cut short still ends in a zero.
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace vantrel::batch
