/*
 * Gives the rules of a plain server, which has no labels to carry and refuses no folder, and hands
 * out Gmail's wrapper instead where the session reports that extension.
 */
#include "folder_kind.h"

namespace vantrel::imap {

std::string FolderKind::RefusesFolder(const std::string&, bool) {
  return "";
}

bool FolderKind::ReadLabels(std::uint32_t, std::vector<std::string>& labels, std::string&) {
  labels.clear();
  return true;
}

bool FolderKind::GiveLabels(std::uint32_t, const std::vector<std::string>&, std::string&) {
  return true;
}

bool FolderKind::TakeOut(std::uint32_t uid, bool alreadyMarked, std::string& error) {
  return alreadyMarked || session_.MarkDeleted(uid, error);
}

FolderKind::Removed FolderKind::Expunge(
    std::uint32_t uid, const std::string&,
    const std::function<bool(std::vector<std::uint32_t>&, std::string&)>&,
    const std::function<void(const std::string&)>&, std::string& error) {
  // Without UIDPLUS nothing is sent and the message keeps its mark; Marked tells the caller so and
  // is no failure.
  if (!session_.HasUidPlus()) return Removed::Marked;
  return session_.ExpungeUid(uid, error) ? Removed::Expunged : Removed::Failed;
}

std::unique_ptr<FolderKind> FolderKindOf(ImapSession& session) {
  if (session.HasGmailExtension()) return GmailFolderKind(session);
  return std::make_unique<FolderKind>(session);
}

}  // namespace vantrel::imap
