// One row of --list, for a mail file's attachment and for a server's alike.
#pragma once

#include <cstdint>
#include <string>

#include "display_texts.h"

namespace vantrel::batch {

struct ListRowFields {
  std::string file;  // "" : no file column
  std::int64_t message = 0;
  DisplayTexts texts;
  std::string name, mailKB, fileKB;
  bool isBase64 = false;
  bool forwarded = false;
};

// The tab-separated row with its line end.
std::string ListRowText(const ListRowFields& row);

}  // namespace vantrel::batch
