// What a kind of IMAP server changes in the rewrite and the restore of a folder. A plain
// server marks an original \Deleted and expunges it; a provider whose folders are labels of
// one folder of every message (Gmail) wraps that with its own rules, in a file of its own, so
// that the rewrite never asks which server it talks to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imap_session.h"

namespace vantrel::imap {

class FolderKind {
 public:
  explicit FolderKind(ImapSession& session) : session_(session) {}
  virtual ~FolderKind() = default;
  FolderKind(const FolderKind&) = delete;
  FolderKind& operator=(const FolderKind&) = delete;

  // Why the folder is not one a run may change ("" when it is); `restore` words it for a
  // restore from the backup.
  virtual std::string RefusesFolder(const std::string& folder, bool restore);
  // The labels a message has beside its folder, and giving them to another.
  virtual bool ReadLabels(std::uint32_t uid, std::vector<std::string>& labels, std::string& error);
  virtual bool GiveLabels(std::uint32_t uid, const std::vector<std::string>& labels,
                          std::string& error);
  // Whether a message on its way out is marked \Deleted in its folder first.
  virtual bool MarksDeleted() const { return true; }

  // Takes the message `uid` out of its folder: marked \Deleted (unless `alreadyMarked`).
  virtual bool TakeOut(std::uint32_t uid, bool alreadyMarked, std::string& error);
  enum class Removed { Expunged, Marked, Failed };
  // Removes a message taken out for good, and opens `folder` again where it had to leave
  // it: expunged where the server expunges single messages (UIDPLUS), else left Marked.
  // `inTrash` finds it again where a kind moved it; `say` tells what stays to be done.
  virtual Removed Expunge(
      std::uint32_t uid, const std::string& folder,
      const std::function<bool(std::vector<std::uint32_t>&, std::string&)>& inTrash,
      const std::function<void(const std::string&)>& say, std::string& error);

 protected:
  ImapSession& session_;
};

// The kind of the server `session` is logged in to.
std::unique_ptr<FolderKind> FolderKindOf(ImapSession& session);
// Gmail's wrapper, made by FolderKindOf where the server has its extension.
std::unique_ptr<FolderKind> GmailFolderKind(ImapSession& session);

}  // namespace vantrel::imap
