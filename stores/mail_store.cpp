#include "mail_store.h"

#include <algorithm>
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

namespace {

bool IsFolder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

std::string PassedOverInFolder(const std::string& folder) {
  const std::filesystem::path root(folder);
  const bool cur = IsFolder(root / "cur");
  const bool fresh = IsFolder(root / "new");
  if (!cur && !fresh) return "";
  if (IsMaildir(folder)) {
    const std::size_t numbered = NumberedMessageFiles(folder);
    if (numbered == 0) return "";
    const bool one = numbered == 1;
    return "taken as a Maildir; its " + std::to_string(numbered) +
           (one ? " numbered file beside cur/ and new/ looks like an MH message and is"
                : " numbered files beside cur/ and new/ look like MH messages and are") +
           " not walked (a folder is one store: move " + (one ? "it" : "them") +
           " into an MH folder of " + (one ? "its" : "their") + " own)";
  }
  if (!fresh) return "not taken as a Maildir: it has cur/ but no new/";
  if (IsFolder(root / "tmp"))
    return "not taken as a Maildir: it has new/ and tmp/ but no cur/, and the files in new/ are "
           "no messages";
  return "not taken as a Maildir: it has new/ but neither cur/ nor tmp/ (a Maildir has all "
         "three: make cur/ and tmp/ in it to have it taken)";
}

bool BeginsWithHeaderField(const std::string& file) {
  // A file of the store, never through a link; a header field's name is far shorter.
  const std::string head = FileHead(file, 1 << 16, true);
  const std::string line = head.substr(0, head.find('\n'));
  if (line.empty()) return false;
  const std::size_t colon = line.find(':');
  if (colon == 0 || colon == std::string::npos) return false;
  return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](char c) { return c > ' ' && c < 127; });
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
    case StoreKind::EmlFolder:
    case StoreKind::ImapFolder:
      break;
  }
  return false;
}

}  // namespace vantrel::stores
