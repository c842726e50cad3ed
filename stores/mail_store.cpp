#include "mail_store.h"

#include <sys/stat.h>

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

bool FolderStore::IsMessageFile(const std::string& path, platform::FileIdentity& identity) const {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return false;
  if (S_ISREG(status.st_mode)) {
    identity = {static_cast<std::uint64_t>(status.st_dev),
                static_cast<std::uint64_t>(status.st_ino)};
    return true;
  }
  const char* what = S_ISLNK(status.st_mode)                              ? "a symbolic link"
                     : S_ISFIFO(status.st_mode)                           ? "a FIFO"
                     : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "a device"
                                                                          : "a socket";
  notMessages_.push_back(path + ": " + what + ", not a message file; skipped");
  return false;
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
