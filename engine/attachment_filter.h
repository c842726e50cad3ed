// Which attachments a size and type filter takes ("larger than KB", a list of extensions):
// the batch tool's --larger-than and --ext, and the window's rule for the rest of a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "walk_events.h"

namespace vantrel {

// The part of a file name after its last dot, in lower case; "" when there is none. The
// engine's AttachmentExtension is another thing: all after the first dot.
std::string LastExtension(std::string_view name);

// The comma-separated items of an extension list in lower case, each without a dot before
// it (".pdf" and "pdf" are the same) and without blanks around it, leaving out empty ones.
std::vector<std::string> SplitLastExtensions(std::string_view list);

// A whole number of KB, 0 or more, with nothing around it; no value otherwise.
std::optional<std::int64_t> ParseKilobytes(std::string_view text);

// Both must match when both are given; none given matches all.
class AttachmentFilter {
 public:
  AttachmentFilter(std::optional<std::int64_t> largerThanKB,
                   std::vector<std::string> lastExtensions)
      : largerThanKB_(largerThanKB), lastExtensions_(std::move(lastExtensions)) {}
  bool Matches(std::string_view name, std::int64_t mailSizeKB) const;
  // The list was given and names the extension of `name`.
  bool NamesExtensionOf(std::string_view name) const;
  // A forwarded mail or a winmail.dat is taken as a whole only when its extension is asked
  // for; otherwise it is walked, so that a filter by size takes the large file inside it.
  bool TakesWhole(std::string_view name, bool walkedInto) const;
  // Matches and TakesWhole: the filter removes this attachment.
  bool Selects(const AttachmentFound& attachment) const;

 private:
  std::optional<std::int64_t> largerThanKB_;
  std::vector<std::string> lastExtensions_;
};

}  // namespace vantrel
