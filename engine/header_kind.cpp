#include "header_kind.h"

#include <array>
#include <cstddef>

#include "mbox_separator.h"

namespace vantrel {
namespace {

struct KeywordRow {
  std::string_view Keyword;  // lower case
  HeaderKind Kind;
};

constexpr std::array<KeywordRow, 8> kKeywords{{
    {"content-type:", HeaderKind::ContentType},
    {"from:", HeaderKind::FromHeader},
    {"to:", HeaderKind::ToHeader},
    {"subject:", HeaderKind::SubjectHeader},
    {"date:", HeaderKind::DateHeader},
    {"content-transfer-encoding:", HeaderKind::ContentTransferEncoding},
    {"content-disposition:", HeaderKind::ContentDisposition},
    {"x-mozilla-status:", HeaderKind::MozillaStatus},
}};

bool BeginsWithKeyword(std::string_view line, std::string_view keyword) {
  if (line.size() < keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    if (AsciiLower(line[i]) != keyword[i]) return false;
  }
  return true;
}

}  // namespace

HeaderKind ClassifyHeaderLine(std::string_view line) {
  if (IsMessageSeparator(line)) return HeaderKind::MessageStart;
  for (const KeywordRow& row : kKeywords) {
    if (BeginsWithKeyword(line, row.Keyword)) return row.Kind;
  }
  return HeaderKind::OtherLine;
}

}  // namespace vantrel
