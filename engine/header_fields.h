// A header block as header fields: each field is its first line with the continuation
// lines that follow it (lines that begin with a blank or a tab), line ends included.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantrel {

// Calls `onField(field)` for every field of `block` in order.
template <typename OnField>
void ForEachHeaderField(std::string_view block, OnField&& onField) {
  std::size_t start = 0;
  while (start < block.size()) {
    std::size_t end = start;
    do {
      const std::size_t lf = block.find('\n', end);
      end = lf == std::string_view::npos ? block.size() : lf + 1;
    } while (end < block.size() && (block[end] == ' ' || block[end] == '\t'));
    onField(block.substr(start, end - start));
    start = end;
  }
}

// The field's body: everything after the colon of its name (the whole field without one).
inline std::string_view FieldBody(std::string_view field) {
  const std::size_t colon = field.find(':');
  return colon == std::string_view::npos ? field : field.substr(colon + 1);
}

// The first line of a field, for the texts that are read from one line (a date).
inline std::string_view FirstLineOfField(std::string_view field) {
  const std::size_t lf = field.find('\n');
  return lf == std::string_view::npos ? field : field.substr(0, lf + 1);
}

}  // namespace vantrel
