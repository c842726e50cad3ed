/*
 * Turns the results of finished runs into the text told at the end: a table with a row per mail
 * file and the totals below it, a note on detached files that an identical one spared, and the
 * advice on undoing a replacement. The functions keep no state and print nothing; they return text
 * for the caller to put out.
 */
#include "end_table.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <set>
#include <system_error>

#include "progress_meter.h"
#include "text_table.h"

namespace vantrel::batch {

std::string EndTable(const std::vector<FileJob>& jobs, const std::vector<FileResult>& results) {
  TextTable table({"file", "messages", "removed", "bytes before", "bytes after", "status"},
                  {false, true, true, true, true, false});
  std::int64_t before = 0;
  std::int64_t after = 0;
  // A row joins results[i] with jobs[i], so both lists must be in the same order and jobs at least
  // as long as results.
  for (std::size_t i = 0; i < results.size(); ++i) {
    const FileResult& r = results[i];
    table.Add({jobs[i].mailPath, CountCell(r.messages), CountCell(r.removed),
               CountCell(r.bytesBefore), CountCell(r.bytesAfter), r.statusText});
    before += r.bytesBefore;
    // A negative bytesAfter means no new size, and the file then counts as unchanged: 1000 bytes
    // before and -1 after add 1000 to both sums.
    after += r.bytesAfter < 0 ? r.bytesBefore : r.bytesAfter;
  }
  std::string text = table.Text();
  text += "vantrel-batch: " + std::to_string(results.size()) + " mail files, " +
          std::to_string(before) + " bytes before, " + std::to_string(after) + " bytes after\n";
  FileResult identical;
  for (const FileResult& r : results) {
    identical.identicalFiles += r.identicalFiles;
    identical.identicalBytes += r.identicalBytes;
  }
  if (identical.identicalFiles > 0)
    text += "vantrel-batch: " + IdenticalFilesNote(identical) + "\n";
  return text;
}

std::string AlignedTable(const std::vector<EndTableRow>& rows) {
  if (rows.empty()) return {};
  // rows[0] becomes the header, which is why an empty list has to leave first.
  TextTable table({rows[0].begin(), rows[0].end()}, {false, true, true, true, true, false});
  for (std::size_t i = 1; i < rows.size(); ++i) table.Add({rows[i].begin(), rows[i].end()});
  return table.Text();
}

std::string IdenticalFilesNote(const FileResult& result) {
  return std::to_string(result.identicalFiles) +
         " detached files were not saved again, since an identical file was there; that saved " +
         HumanBytes(static_cast<double>(result.identicalBytes)) + " (" +
         std::to_string(result.identicalBytes) + " bytes)";
}

std::string UndoAdvice(const std::vector<FileResult>& results) {
  std::set<std::string> folders;
  std::size_t replaced = 0;
  for (const FileResult& r : results) {
    if (!r.replaced) continue;
    ++replaced;
    // A mail folder's backup is a folder of its own; a mail file's is a file in one.
    std::error_code ec;
    // With an error code is_directory does not throw: a path that cannot be looked at counts as a
    // file, and its parent is named. The set then lists a folder once, however many originals went
    // into it.
    const bool folder = std::filesystem::is_directory(r.backupPath, ec);
    folders.insert(folder ? r.backupPath
                          : std::filesystem::path(r.backupPath).parent_path().string());
  }
  if (replaced == 0) return {};
  std::string text = "vantrel-batch: " + std::to_string(replaced) +
                     " mail files were replaced by their new files; the originals are in:\n";
  for (const std::string& folder : folders) text += "  " + folder + "\n";
  text +=
      "vantrel-batch: to undo, close the mail program and run vantrel-batch --restore-backup "
      "BACKUP MAILFILE|FOLDER with the backup folder above: each original goes back where its "
      "new file or message is as the run left it, and mail that arrived since is kept.\n";
  return text;
}

}  // namespace vantrel::batch
