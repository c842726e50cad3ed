#include "end_table.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <set>

namespace vantrel::batch {

namespace {

std::string Count(std::int64_t n) {
  return n < 0 ? "-" : std::to_string(n);
}

}  // namespace

std::string EndTable(const std::vector<FileJob>& jobs, const std::vector<FileResult>& results) {
  std::vector<EndTableRow> rows{
      {"file", "messages", "removed", "bytes before", "bytes after", "status"}};
  std::int64_t before = 0;
  std::int64_t after = 0;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const FileResult& r = results[i];
    rows.push_back({jobs[i].mailPath, Count(r.messages), Count(r.removed), Count(r.bytesBefore),
                    Count(r.bytesAfter), r.statusText});
    before += r.bytesBefore;
    after += r.bytesAfter < 0 ? r.bytesBefore : r.bytesAfter;
  }
  std::string text = AlignedTable(rows);
  text += "vantrel-batch: " + std::to_string(results.size()) + " mail files, " +
          std::to_string(before) + " bytes before, " + std::to_string(after) + " bytes after\n";
  return text;
}

std::string AlignedTable(const std::vector<EndTableRow>& rows) {
  std::array<std::size_t, 6> widths{};
  for (const EndTableRow& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  std::string text;
  for (const EndTableRow& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      const std::size_t pad = widths[c] - row[c].size();
      const bool number = c >= 1 && c <= 4;
      if (c > 0) line += "  ";
      if (number) line.append(pad, ' ');
      line += row[c];
      if (!number && c + 1 < row.size()) line.append(pad, ' ');
    }
    text += line + "\n";
  }
  return text;
}

std::string UndoAdvice(const std::vector<FileResult>& results) {
  std::set<std::string> folders;
  std::size_t replaced = 0;
  for (const FileResult& r : results) {
    if (!r.replaced) continue;
    ++replaced;
    folders.insert(std::filesystem::path(r.backupPath).parent_path().string());
  }
  if (replaced == 0) return {};
  std::string text = "vantrel-batch: " + std::to_string(replaced) +
                     " mail files were replaced by their new files; the originals are in:\n";
  for (const std::string& folder : folders) text += "  " + folder + "\n";
  text +=
      "vantrel-batch: to undo, close the mail program and move each original back over its "
      "new file (and its .msf file beside it).\n";
  return text;
}

}  // namespace vantrel::batch
