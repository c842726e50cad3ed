/*
 * Gives a line its kind: separator test first, then the first keyword it begins with.
 */
#include "header_kind.h"

#include <cstddef>

#include "mbox_separator.h"

namespace vantrel {
namespace {

bool BeginsWithKeyword(std::string_view line, std::string_view keyword) {
  if (line.size() < keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    // Only the line is lower-cased, so a keyword holding a capital would never match.
    if (AsciiLower(line[i]) != keyword[i]) return false;
  }
  return true;
}

}  // namespace

HeaderKind ClassifyHeaderLine(std::string_view line) {
  if (IsMessageSeparator(line)) return HeaderKind::MessageStart;
  for (const HeaderKeyword& row : kHeaderKeywords) {
    // The colon belongs to the keyword, so "Subject :" matches no row.
    if (BeginsWithKeyword(line, row.Keyword)) return row.Kind;
  }
  return HeaderKind::OtherLine;
}

}  // namespace vantrel
