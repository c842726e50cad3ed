#include "mail_store.h"

#include <filesystem>
#include <system_error>

#include "maildir.h"
#include "mbox_file.h"
#include "mh_folder.h"

namespace vantrel::stores {

std::optional<StoreKind> KindOfStore(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (ec) return std::nullopt;
  if (std::filesystem::is_directory(status)) {
    if (IsMaildir(path)) return StoreKind::Maildir;
    if (IsMhFolder(path)) return StoreKind::Mh;
    return std::nullopt;
  }
  if (std::filesystem::is_regular_file(status) && IsMboxFile(path)) return StoreKind::MboxFile;
  return std::nullopt;
}

std::unique_ptr<MailStore> OpenStore(const std::string& path) {
  if (KindOfStore(path) == StoreKind::MboxFile) return std::make_unique<MboxFile>(path);
  return OpenFolderStore(path);
}

std::unique_ptr<FolderStore> OpenFolderStore(const std::string& path) {
  const std::optional<StoreKind> kind = KindOfStore(path);
  if (kind == StoreKind::Maildir) return std::make_unique<Maildir>(path);
  if (kind == StoreKind::Mh) return std::make_unique<MhFolder>(path);
  return nullptr;
}

bool MessageGone(const StoredMessage& message) {
  std::error_code ec;
  return !std::filesystem::exists(std::filesystem::symlink_status(message.path, ec));
}

bool IsStorePart(StoreKind kind, const std::string& name) {
  switch (kind) {
    case StoreKind::Maildir:
      return name == "cur" || name == "new" || name == "tmp";
    case StoreKind::Mh:
      return IsMhNumber(name);
    case StoreKind::MboxFile:
      break;
  }
  return false;
}

}  // namespace vantrel::stores
