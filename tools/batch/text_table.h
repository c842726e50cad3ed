// A table for a terminal: columns padded to their widest cell, numbers to the right, two
// blanks between columns, no blanks after the last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::batch {

// A count for a cell: "-" for a negative one, which stands for none.
std::string CountCell(std::int64_t n);

class TextTable {
 public:
  // The header row, and for each column whether it holds numbers.
  TextTable(std::vector<std::string> header, std::vector<bool> numeric);
  void Add(std::vector<std::string> row);
  // Every row, each with its line end.
  std::string Text() const;

 private:
  std::vector<std::vector<std::string>> rows_;
  std::vector<bool> numeric_;
};

}  // namespace vantrel::batch
