#include "imap_run.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "folder_list.h"
#include "folder_lock.h"
#include "folder_rewrite.h"
#include "replaces_field.h"
#include "throttled_connect.h"

namespace vantrel::imap {

namespace fs = std::filesystem;

namespace {

// A folder name as a relative path below a local folder: its levels as folders, with no
// level that could climb out ("..") or hide (a leading dot) and no control character.
fs::path LocalPathOf(const std::string& folder) {
  fs::path out;
  std::size_t start = 0;
  // The "<=" lets an empty last level through: "" becomes "_" and "a/" becomes "a/_". A level such
  // as ".." becomes "_..".
  while (start <= folder.size()) {
    std::size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    std::string level = folder.substr(start, end - start);
    for (char& c : level) {
      if (static_cast<unsigned char>(c) < 0x20 || c == '\\') c = '_';
    }
    if (level.empty() || level.front() == '.') level.insert(level.begin(), '_');
    out /= level;
    start = end + 1;
  }
  return out;
}

std::string FolderLabel(const ImapAddress& address, const std::string& folder) {
  ImapAddress one = address;
  one.folder = folder;
  one.withSubfolders = false;
  return DisplayName(one);
}

FolderResult Unreached(const std::string& label, const std::string& why) {
  FolderResult result;
  result.label = label;
  result.statusText = why;
  return result;
}

std::string WithExtension(fs::path path, const char* extension) {
  path += extension;
  return path.string();
}

}  // namespace

std::string MailboxAccount(const ImapAddress& address) {
  return MailboxUserOf(address.user) + "@" + address.host;
}

std::string FolderStatePath(const std::string& root, const std::string& account,
                            const std::string& folderKey, const char* extension) {
  return WithExtension(fs::path(root) / LocalPathOf(account) / LocalPathOf(folderKey), extension);
}

namespace {

FolderResult RunFolder(ImapSession& session, const ImapAddress& address,
                       const std::string& givenFolder, const ImapRunOptions& options) {
  // "inbox" is INBOX to the server, and so to the backup, the journal and the lock.
  const std::string folder = FolderKey(givenFolder);
  const std::string label = FolderLabel(address, folder);
  if (options.listOnly) return ListFolder(session, label, folder, options);
  FolderPlace place;
  place.label = label;
  place.folder = folder;
  place.folderKey = folder;
  place.account = MailboxAccount(address);
  place.backupPath = FolderStatePath(options.backupRoot, place.account, folder, ".mbox");
  place.lockPath = FolderStatePath(options.stateRoot, place.account, folder, ".lock");
  // The older layout: HOST/FOLDER below the backup folder, and dated backup folders in
  // the current folder; the folder's name in its letter case as given and as the server's.
  const fs::path old = LocalPathOf(address.host);
  for (const std::string& root : options.earlierBackupRoots) {
    for (const std::string& name : {givenFolder, folder}) {
      const std::string journal =
          WithExtension(fs::path(root) / old / LocalPathOf(name), ".journal");
      if (std::find(place.earlierJournals.begin(), place.earlierJournals.end(), journal) ==
          place.earlierJournals.end())
        place.earlierJournals.push_back(journal);
    }
  }
  if (!options.detachRoot.empty()) {
    place.detachFolder =
        (fs::path(options.detachRoot) / LocalPathOf(place.account) / LocalPathOf(folder)).string();
  }
  return RewriteFolder(session, place, options);
}

}  // namespace

std::vector<FolderResult> RunImapAddress(const ImapAddress& address,
                                         const ImapRunOptions& options) {
  const std::string label = DisplayName(address);
  std::string error;
  // Asked once for all the connections to the account.
  const std::optional<Secret> secret = ObtainSecret(options.connect.credentials, label, error);
  if (!secret) {
    options.say(label + ": " + error);
    return {Unreached(label, "no password")};
  }
  Backoff backoff(options.throttle);
  const auto connect = [&](ImapSession& session, std::string& why) {
    return ConnectThrottled(session, address, options.connect.caFile, *secret, backoff, options.say,
                            why);
  };
  ImapSession first;
  if (const ConnectOutcome connected = connect(first, error);
      connected != ConnectOutcome::Connected) {
    options.say(label + ": " + error);
    return {Unreached(label, connected == ConnectOutcome::Throttled ? kThrottledStatus
                             : first.FaultPasses()                  ? "not connected"
                                                                    : "refused")};
  }
  std::vector<std::string> folders{address.folder};
  if (address.withSubfolders) {
    folders.clear();
    const bool listed = first.ListFolders(address.folder, folders, error);
    // The lock folders of runs (folder_lock.h) are no mail.
    std::erase_if(folders, IsLockFolderName);
    if (!listed || folders.empty()) {
      options.say(label + ": " + (error.empty() ? "no such folder" : error));
      return {Unreached(label, "not found")};
    }
  }
  std::vector<FolderResult> results(folders.size());
  for (std::size_t i = 0; i < folders.size(); ++i)
    results[i] = Unreached(FolderLabel(address, folders[i]), "not reached");
  std::atomic<std::size_t> next{0};
  auto work = [&](ImapSession& session) {
    for (std::size_t i; (i = next.fetch_add(1)) < folders.size();) {
      results[i] = RunWhileThrottled(
          session, backoff,
          [&](std::string& why) { return connect(session, why) == ConnectOutcome::Connected; },
          [&] { return RunFolder(session, address, folders[i], options); }, options.say);
      if (options.progress != nullptr) ++options.progress->folders;
      if (options.onProgress) options.onProgress();
      // The connection is no longer sound, or the server throttles past the job's waits.
      if (results[i].statusText == "stopped" || results[i].statusText == kThrottledStatus) return;
    }
  };
  const std::size_t more = std::min<std::size_t>(std::max(options.jobs, 1), folders.size()) - 1;
  std::vector<std::thread> others;
  for (std::size_t t = 0; t < more; ++t) {
    others.emplace_back([&] {
      ImapSession session;
      std::string why;
      if (!session.Connect(address, options.connect.caFile, *secret, why)) {
        options.say(label + ": another connection: " + why);
        return;
      }
      work(session);
      session.Logout();
    });
  }
  work(first);
  for (std::thread& thread : others) thread.join();
  first.Logout();
  return results;
}

}  // namespace vantrel::imap
