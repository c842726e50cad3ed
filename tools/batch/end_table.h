// What a run over several mail files says at its end: one row per file, and with
// --replace where the originals are and how to put them back.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "file_run.h"

namespace vantrel::batch {

// Columns: file, messages, attachments removed, bytes before and after, status.
std::string EndTable(const std::vector<FileJob>& jobs, const std::vector<FileResult>& results);

// How many detached files an identical one spared, and their bytes.
std::string IdenticalFilesNote(const FileResult& result);

// A table's rows, the header first: a name, four counts (aligned right) and a status.
using EndTableRow = std::array<std::string, 6>;
std::string AlignedTable(const std::vector<EndTableRow>& rows);

// "" when no file was replaced.
std::string UndoAdvice(const std::vector<FileResult>& results);

}  // namespace vantrel::batch
