/*
 * Keeps a short list of the largest attachments and builds the closing text of a dry run from the
 * jobs and their results. KeepIfLargest also serves as the merge: DryRunReport feeds it the list
 * of each counted file and gets the largest of them all. Jobs and results are matched by index, so
 * both must have the same order.
 */
#include "dry_run_report.h"

#include <algorithm>
#include <utility>

#include "progress_meter.h"
#include "text_table.h"

namespace vantrel::batch {

namespace {

// Strictly larger, as upper_bound needs; with >= equal sizes would break its ordering.
bool Larger(const RemovedAttachment& a, const RemovedAttachment& b) {
  return a.mailBytes > b.mailBytes;
}

}  // namespace

void KeepIfLargest(std::vector<RemovedAttachment>& largest, RemovedAttachment attachment) {
  // With the list full and its smallest at 500 bytes, another of 500 is turned away, while one of
  // 501 goes in and pushes out the last.
  if (largest.size() == kLargestShown && !Larger(attachment, largest.back())) return;
  // After the equal ones already there, so that the first of equals stays first.
  const auto at = std::upper_bound(largest.begin(), largest.end(), attachment, Larger);
  largest.insert(at, std::move(attachment));
  if (largest.size() > kLargestShown) largest.pop_back();
}

std::string DryRunReport(const std::vector<FileJob>& jobs, const std::vector<FileResult>& results) {
  TextTable files({"file", "messages", "would remove", "bytes before", "bytes after", "would free"},
                  {false, true, true, true, true, true});
  std::vector<RemovedAttachment> largest;
  std::int64_t freed = 0;
  std::int64_t removed = 0;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const FileResult& r = results[i];
    // A negative bytesAfter means there is no size to count; the row then shows the status text,
    // and the file stays out of the totals and the largest.
    const bool counted = r.bytesAfter >= 0;
    const std::int64_t frees = counted ? r.bytesBefore - r.bytesAfter : -1;
    files.Add({jobs[i].mailPath, CountCell(r.messages), CountCell(r.removed),
               CountCell(r.bytesBefore), CountCell(r.bytesAfter),
               counted ? std::to_string(frees) : r.statusText});
    if (!counted) continue;
    freed += frees;
    removed += r.removed;
    for (const RemovedAttachment& a : r.largest) KeepIfLargest(largest, a);
  }
  std::string text = "Dry run: nothing was written.\n" + files.Text();
  // Parts that stand for tiny attachments can be larger than what they replace.
  const std::int64_t size = freed < 0 ? -freed : freed;
  // 1000 bytes before and 1040 after make freed -40, told as growing by 40.
  text += std::to_string(removed) + " attachments would be removed, " +
          (freed < 0 ? "growing the mail files by " : "freeing ") +
          HumanBytes(static_cast<double>(size)) + " (" + std::to_string(size) + " bytes)\n";
  if (largest.empty()) return text;
  // The file goes first when there are several.
  const bool several = results.size() > 1;
  std::vector<std::string> header{"size in mail", "message", "date", "sender", "attachment"};
  std::vector<bool> numeric{true, true, false, false, false};
  if (several) {
    header.insert(header.begin(), "file");
    numeric.insert(numeric.begin(), false);
  }
  TextTable top(header, numeric);
  for (const RemovedAttachment& a : largest) {
    std::vector<std::string> row{HumanBytes(static_cast<double>(a.mailBytes)),
                                 std::to_string(a.message), a.date, a.sender, a.name};
    if (several) row.insert(row.begin(), a.mailPath);
    top.Add(std::move(row));
  }
  return text + "\nThe largest attachments it would remove:\n" + top.Text();
}

}  // namespace vantrel::batch
