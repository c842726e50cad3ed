// --relink OLD NEW: after the detach folder moved from OLD to NEW, the places the mail names
// its detached files by are mended: the folder of each "saved in:" line of the listings
// "RemovedAttachments.txt", and each file:// address of Thunderbird's parts
// (X-Mozilla-External-Attachment-URL), wherever they lie in OLD or below it. Nothing else of
// the message changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::batch {

struct MessageRelink {
  std::string bytes;        // the message mended, when `mended` > 0
  std::int64_t mended = 0;  // listing lines and addresses changed
};

MessageRelink RelinkMessage(std::string_view message, const std::string& oldFolder,
                            const std::string& newFolder);

}  // namespace vantrel::batch
