/*
 * Collects rows as strings and lays them out only in Text(), since a later row may still widen a
 * column. The header fixes the column count and is itself the first row.
 */
#include "text_table.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace vantrel::batch {

std::string CountCell(std::int64_t n) {
  return n < 0 ? "-" : std::to_string(n);
}

TextTable::TextTable(std::vector<std::string> header, std::vector<bool> numeric)
    : numeric_(std::move(numeric)) {
  // Reads the header's size before the move below empties it.
  numeric_.resize(header.size(), false);
  rows_.push_back(std::move(header));
}

void TextTable::Add(std::vector<std::string> row) {
  // Short rows gain empty cells and long ones lose their extras, which keeps the column indexes in
  // Text() within range.
  row.resize(numeric_.size());
  rows_.push_back(std::move(row));
}

std::string TextTable::Text() const {
  std::vector<std::size_t> widths(numeric_.size(), 0);
  for (const auto& row : rows_)
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  std::string text;
  for (const auto& row : rows_) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      const std::size_t pad = widths[c] - row[c].size();
      if (c > 0) line += "  ";
      if (numeric_[c]) line.append(pad, ' ');
      line += row[c];
      if (!numeric_[c] && c + 1 < row.size()) line.append(pad, ' ');
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace vantrel::batch
