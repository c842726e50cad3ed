/*
 * Collects the messages in a folder that name an original they replace, and answers questions
 * about them from memory. Load searches the server, fetches just that field in batches, and keeps
 * those that parse and match the account and folder. The lookups scan this list and see nothing
 * that was added to the folder after Load.
 */
#include "server_copies.h"

#include <algorithm>

namespace vantrel::imap {

// `folderKey` must already have gone through FolderKey, since only the field's own folder is
// normalised before the comparison.
bool ServerCopies::Load(ImapSession& session, const std::string& account,
                        const std::string& folderKey, std::string& error) {
  // Emptied first, so a failed load leaves no copies of an earlier folder behind.
  copies_.clear();
  std::vector<std::uint32_t> uids;
  if (!session.SearchHeader(kReplacesFieldName, "", uids, error)) return false;
  // In batches, so that no command line grows past what a server takes.
  constexpr std::size_t kBatch = 500;
  std::vector<std::pair<std::uint32_t, std::string>> fields;
  // With 1200 UIDs the batches start at 0, 500 and 1000, and the last one holds 200.
  for (std::size_t start = 0; start < uids.size(); start += kBatch) {
    const std::vector<std::uint32_t> batch(
        uids.begin() + static_cast<std::ptrdiff_t>(start),
        uids.begin() + static_cast<std::ptrdiff_t>(std::min(uids.size(), start + kBatch)));
    if (!session.FetchHeaderFields(batch, {kReplacesFieldName}, fields, error)) return false;
  }
  for (const auto& [uid, text] : fields) {
    std::size_t length = 0;
    const std::optional<ReplacesField> field = ParseReplacesField(text, length);
    // A field of another account or folder is a copy someone made of a new message: it
    // replaces nothing here.
    if (!field || field->account != account || FolderKey(field->folder) != folderKey) continue;
    copies_.push_back({uid, *field});
  }
  return true;
}

std::vector<ServerCopy> ServerCopies::Of(const std::string& sha256) const {
  std::vector<ServerCopy> out;
  for (const ServerCopy& copy : copies_) {
    if (copy.field.sha256 == sha256) out.push_back(copy);
  }
  return out;
}

// Size and date are not unique, so a match only marks a candidate; the digest decides. The date is
// compared as text and must be in the field's own format.
bool ServerCopies::Names(std::uint32_t size, const std::string& internalDate) const {
  return std::any_of(copies_.begin(), copies_.end(), [&](const ServerCopy& copy) {
    return copy.field.size == size && copy.field.internalDate == internalDate;
  });
}

bool ServerCopies::Knows(std::uint32_t uid) const {
  return std::any_of(copies_.begin(), copies_.end(),
                     [&](const ServerCopy& copy) { return copy.uid == uid; });
}

}  // namespace vantrel::imap
