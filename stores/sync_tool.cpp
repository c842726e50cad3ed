#include "sync_tool.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <system_error>

#include "ascii_text.h"
#include "maildir_name.h"

namespace vantrel::stores {

namespace fs = std::filesystem;

namespace {

// mbsync's: the UID validity and the highest UID given (native scheme), the UID map
// (AltMap), and the sync state with "SyncState *", with its journal and the one being written.
const std::vector<const char*> kStateFiles{".uidvalidity", ".isyncuidmap.db", ".mbsyncstate",
                                           ".mbsyncstate.journal", ".mbsyncstate.new"};

struct Home {
  fs::path path;
  fs::path config;  // where XDG programs keep their configuration
  bool own = true;  // the home of the user this process runs as
};

// HOME where it is this process's user's folder: a process that root started and that
// then took on the owner's identity still has root's HOME.
bool OwnHomeFolder(const char* env) {
  struct stat st {};
  return env != nullptr && *env == '/' && ::stat(env, &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid();
}

// The home of the Maildir's owner: the sync tool runs as that user. The process's own
// HOME where the owner is this process's user, so that a HOME given to it counts.
Home HomeOfOwner(const std::string& maildir) {
  Home home;
  struct stat st {};
  const bool known = ::stat(maildir.c_str(), &st) == 0;
  home.own = !known || st.st_uid == ::geteuid();
  const char* env = std::getenv("HOME");
  const bool fromEnvironment = home.own && OwnHomeFolder(env);
  if (fromEnvironment) {
    home.path = env;
  } else {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::array<char, 4096> buffer{};
    const uid_t owner = known ? st.st_uid : ::geteuid();
    if (getpwuid_r(owner, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
      home.path = found->pw_dir;
  }
  const char* xdg = fromEnvironment ? std::getenv("XDG_CONFIG_HOME") : nullptr;
  home.config = xdg != nullptr && *xdg == '/' ? fs::path(xdg) : home.path / ".config";
  return home;
}

// A configuration file of up to 1 MiB; another user's is read only where it is a plain
// file, not through a link that user may have planted.
std::string ReadConfig(const fs::path& path, bool followLinks) {
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) return "";
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::array<char, 1 << 14> block{};
    for (ssize_t n; text.size() < (1u << 20) && (n = ::read(fd, block.data(), block.size())) > 0;)
      text.append(block.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

std::string Trimmed(std::string_view s) {
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return std::string(TrimmedBlanks(s));
}

// A folder named in a configuration: "~/Mail", an absolute path; "" for anything else.
fs::path FolderNamed(std::string value, const fs::path& home) {
  value = Trimmed(value);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  if (value == "~") return home;
  if (value.rfind("~/", 0) == 0) return home / value.substr(2);
  if (!value.empty() && value.front() == '/') return value;
  return {};
}

bool Within(const fs::path& maildir, const fs::path& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(maildir, ec);
  const fs::path b = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  fs::path relative = a.lexically_relative(b);
  return !relative.empty() && *relative.begin() != "..";
}

// The folders of mbsync's Maildir stores: each MaildirStore's Path and Inbox (~/Maildir
// where none is named).
std::vector<fs::path> MbsyncFolders(const std::string& config, const fs::path& home) {
  std::vector<fs::path> folders;
  bool inStore = false;
  bool hadInbox = false;
  auto endStore = [&] {
    if (inStore && !hadInbox) folders.push_back(home / "Maildir");
    inStore = false;
  };
  std::istringstream lines(config);
  for (std::string line; std::getline(lines, line);) {
    line = Trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.find_first_of(" \t");
    const std::string keyword = AsciiLowerCopy(line.substr(0, space));
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (keyword == "maildirstore") {
      endStore();
      inStore = true;
      hadInbox = false;
    } else if (keyword == "imapstore" || keyword == "imapaccount" || keyword == "channel" ||
               keyword == "group") {
      endStore();
    } else if (inStore && (keyword == "path" || keyword == "inbox")) {
      folders.push_back(FolderNamed(value, home));
      hadInbox = hadInbox || keyword == "inbox";
    }
  }
  endStore();
  return folders;
}

// The folders of offlineimap's Maildir repositories: localfolders of each [Repository ...]
// of type Maildir.
std::vector<fs::path> OfflineImapFolders(const std::string& config, const fs::path& home) {
  std::map<std::string, std::map<std::string, std::string>> sections;
  std::string section;
  std::istringstream lines(config);
  for (std::string line; std::getline(lines, line);) {
    line = Trimmed(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = Trimmed(line.substr(1, line.size() - 2));
      continue;
    }
    const std::size_t equals = line.find_first_of("=:");
    if (equals == std::string::npos) continue;
    sections[section][AsciiLowerCopy(Trimmed(line.substr(0, equals)))] =
        Trimmed(line.substr(equals + 1));
  }
  std::vector<fs::path> folders;
  for (const auto& [name, keys] : sections) {
    if (AsciiLowerCopy(name).rfind("repository ", 0) != 0) continue;
    const auto type = keys.find("type");
    const auto local = keys.find("localfolders");
    if (type != keys.end() && AsciiLowerCopy(type->second) == "maildir" && local != keys.end())
      folders.push_back(FolderNamed(local->second, home));
  }
  return folders;
}

struct Covering {
  std::string shown;  // the configuration file, "~/.mbsyncrc"; "" for none
  fs::path folder;    // its folder that holds the Maildir
};

// The first configuration of the tool that names a folder holding `maildir`.
Covering ConfigCovering(const fs::path& maildir, const Home& home,
                        const std::vector<fs::path>& configs,
                        std::vector<fs::path> (*foldersOf)(const std::string&, const fs::path&)) {
  for (const fs::path& config : configs) {
    const std::string text = ReadConfig(config, home.own);
    if (text.empty()) continue;
    for (const fs::path& folder : foldersOf(text, home.path)) {
      if (!Within(maildir, folder)) continue;
      const fs::path relative = config.lexically_relative(home.path);
      const bool inHome = !relative.empty() && *relative.begin() != "..";
      return {inHome ? "~/" + relative.string() : config.string(), folder};
    }
  }
  return {};
}

struct NameSigns {
  bool uids = false;        // some name holds ",U="
  bool folderHash = false;  // and ",FMD5=", which only offlineimap writes
};

// The names of the Maildir's messages, up to the first that carries a UID.
NameSigns SignsInNames(const fs::path& maildir) {
  NameSigns signs;
  for (const char* sub : {"cur", "new"}) {
    std::error_code ec;
    for (fs::directory_iterator it(maildir / sub, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      const MaildirName parsed = ParseMaildirName(name);
      if (!parsed.HasField('U')) continue;
      signs.uids = true;
      signs.folderHash = parsed.fields.find(",FMD5=") != std::string::npos;
      return signs;
    }
  }
  return signs;
}

}  // namespace

const std::vector<const char*>& SyncStateFileNames() {
  return kStateFiles;
}

std::optional<MaildirSync> SyncOfMaildir(const std::string& maildir) {
  const fs::path root(maildir);
  MaildirSync sync;
  bool mbsync = false;
  bool offlineimap = false;
  const NameSigns names = SignsInNames(root);
  if (names.uids) sync.signs.push_back(names.folderHash ? ",U= and ,FMD5= names" : ",U= names");
  offlineimap = names.folderHash;
  for (const char* name : kStateFiles) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(root / name, ec))) continue;
    sync.signs.push_back(name);
    mbsync = true;
  }
  const Home home = HomeOfOwner(maildir);
  if (!home.path.empty()) {
    const Covering mbsyncrc = ConfigCovering(
        root, home, {home.path / ".mbsyncrc", home.config / "isyncrc"}, MbsyncFolders);
    const Covering offlineimaprc = ConfigCovering(
        root, home, {home.path / ".offlineimaprc", home.config / "offlineimap" / "config"},
        OfflineImapFolders);
    for (const Covering* covering : {&mbsyncrc, &offlineimaprc}) {
      if (covering->shown.empty()) continue;
      sync.signs.push_back(covering->shown);
      sync.folders.push_back(covering->folder.string());
    }
    mbsync = mbsync || !mbsyncrc.shown.empty();
    offlineimap = offlineimap || !offlineimaprc.shown.empty();
  }
  if (sync.signs.empty()) return std::nullopt;
  if (mbsync && offlineimap) {
    sync.tool = "mbsync or offlineimap";
  } else if (mbsync || offlineimap) {
    sync.tool = mbsync ? "mbsync" : "offlineimap";
  } else {
    sync.tool = "a sync tool";
  }
  return sync;
}

bool AmongSyncedFolders(const MaildirSync& sync, const std::string& maildir,
                        const std::string& path) {
  if (sync.folders.empty()) {
    fs::path folder = fs::path(maildir).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    return Within(path, folder.parent_path());
  }
  return std::any_of(sync.folders.begin(), sync.folders.end(),
                     [&](const std::string& folder) { return Within(path, folder); });
}

std::string SyncToolWithSigns(const MaildirSync& sync) {
  std::string signs;
  for (const std::string& sign : sync.signs) signs += (signs.empty() ? "" : ", ") + sign;
  return sync.tool + " (its " + signs + ")";
}

std::string NextSyncText(bool would) {
  return would ? "its next sync would upload the changed messages, which would replace the "
                 "server's copies, and would delete the originals there"
               : "its next sync uploads the changed messages, which replace the server's "
                 "copies, and deletes the originals there";
}

std::string SyncBeforePlacingText(const std::string& copy) {
  return "until then let no sync run: it may take " + copy +
         " for a folder of its own and upload all of it to the server";
}

}  // namespace vantrel::stores
