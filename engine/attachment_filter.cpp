/*
 * Turns the text of a size limit and an extension list into values, and tests attachments against
 * them. Selects asks Matches about size and extension, then TakesWhole about attachments that can
 * be walked into; both compare through NamesExtensionOf, which expects a lower-case list such as
 * SplitLastExtensions makes.
 */
#include "attachment_filter.h"

#include <algorithm>
#include <charconv>

#include "ascii_text.h"

namespace vantrel {

std::string LastExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return AsciiLowerCopy(name.substr(dot + 1));
}

std::vector<std::string> SplitLastExtensions(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view item = TrimmedBlanks(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (item.starts_with('.')) item.remove_prefix(1);
    if (!item.empty()) out.push_back(AsciiLowerCopy(item));
  }
  return out;
}

std::optional<std::int64_t> ParseKilobytes(std::string_view text) {
  std::int64_t kb = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), kb);
  // from_chars stops quietly at the first character that is no digit, so the end is compared too:
  // "10k" gives no value. It accepts a minus sign, hence the test for negatives; overflow arrives
  // as an error code.
  if (ec != std::errc() || end != text.data() + text.size() || kb < 0) return std::nullopt;
  return kb;
}

bool AttachmentFilter::Matches(std::string_view name, std::int64_t mailSizeKB) const {
  // The limit itself is not taken: with 100, an attachment of 100 KB stays and one of 101 KB goes
  // on to the extension test.
  if (largerThanKB_ && !(mailSizeKB > *largerThanKB_)) return false;
  return lastExtensions_.empty() || NamesExtensionOf(name);
}

bool AttachmentFilter::NamesExtensionOf(std::string_view name) const {
  const std::string ext = LastExtension(name);
  return !ext.empty() &&
         std::find(lastExtensions_.begin(), lastExtensions_.end(), ext) != lastExtensions_.end();
}

bool AttachmentFilter::TakesWhole(std::string_view name, bool walkedInto) const {
  return !walkedInto || NamesExtensionOf(name);
}

bool AttachmentFilter::Selects(const AttachmentFound& attachment) const {
  return Matches(attachment.saveName, attachment.mailSizeKB) &&
         TakesWhole(attachment.saveName, attachment.IsWalkedInto());
}

}  // namespace vantrel
