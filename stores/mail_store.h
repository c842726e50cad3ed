// A store of mail: an mbox file, or a folder that keeps a file per message (Maildir, MH).
// The store gives the messages to walk and takes the new ones in place, the originals going
// into a backup folder; a folder store also takes them into a copy of itself (NAME.new).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "durable_files.h"
#include "platform.h"
#include "sync_tool.h"

namespace vantrel::stores {

enum class StoreKind { MboxFile, Maildir, Mh };

struct StoredMessage {
  std::string path;
  std::string subfolder;  // "cur" or "new" in a Maildir; "" elsewhere
  std::string name;       // the file's name in its folder
  // A Maildir message flagged T (trashed): it is left as it is, not walked.
  bool trashed = false;
  // The file the listing found: the walk reads that file or none.
  platform::FileIdentity identity = {};
};

struct MessageReplaced {
  bool replaced = false;
  std::string path;             // the new message's file
  std::string backupPath;       // where the original is now
  std::string indexBackupPath;  // where a Thunderbird index beside it went ("" for none)
  std::string problem;          // why it was not replaced, or a warning after it was
};

class MailStore {
 public:
  explicit MailStore(std::string path) : path_(std::move(path)) {}
  virtual ~MailStore() = default;
  MailStore(const MailStore&) = delete;
  MailStore& operator=(const MailStore&) = delete;

  virtual StoreKind Kind() const = 0;
  const std::string& Path() const { return path_; }

  // The messages to walk, in the store's order; what is added while a run goes on is left
  // for the next run.
  virtual std::vector<StoredMessage> Messages() const = 0;

  // Finishes what a run that was stopped midway left undone, before the messages are
  // listed; says what it did (or "" for nothing).
  virtual std::string FinishEarlierRun(const std::string& backupFolder) = 0;
  // Puts `newFile` (its walk's new file) in the message's place, unless the
  // message changed since `original` was taken; the original goes into `backupFolder`, this
  // store's backup, in the same layout, and is never deleted. Safe to call from several
  // threads for different messages.
  virtual MessageReplaced Replace(const StoredMessage& message, const std::string& newFile,
                                  const FileSnapshot& original,
                                  const std::string& backupFolder) = 0;
  // After the last Replace: drops what the run kept to finish it after a stop.
  virtual void EndReplacing() {}

 private:
  std::string path_;
};

// A folder that keeps each message in a file of its own, walked without separators.
class FolderStore : public MailStore {
 public:
  using MailStore::MailStore;

  // An empty store of the same kind at `copyPath`, with the files that give the messages'
  // flags their meaning (MH sequences, a Maildir's keyword names).
  virtual bool CreateCopy(const std::string& copyPath, std::string& problem) const = 0;
  // A free path for a walk's new message in the store at `storePath` (this one or its
  // copy): on its file system, and a name no mail program takes for a message.
  virtual std::string ScratchPath(const std::string& storePath) const = 0;
  // Puts the message into the copy under its own name and flags: `newFile` moved there, or
  // with `newFile` empty the original given a second name (copied where links fail).
  virtual bool PutIntoCopy(const StoredMessage& message, const std::string& copyPath,
                           const std::string& newFile, std::string& problem) const = 0;

  // What the last Messages() passed over where a message would be, each "PATH: why" (a
  // symbolic link, a FIFO, a device: never followed, never read).
  const std::vector<std::string>& NotMessages() const { return notMessages_; }

  // The sync tool that keeps the store in step with an IMAP server (a Maildir's), if any.
  virtual std::optional<MaildirSync> KeptInSyncBy() const { return std::nullopt; }

 protected:
  // Whether the entry at `path` is a message file, filling its identity; an entry that is
  // neither a file nor a folder is noted in NotMessages().
  bool IsMessageFile(const std::string& path, platform::FileIdentity& identity) const;
  mutable std::vector<std::string> notMessages_;
};

// What a path holds: an mbox file (its first line a message separator), a Maildir (new/ with
// cur/ or tmp/ beside it), an MH folder (numbered message files, or its
// sequences or marks files); never by its name. Nothing for anything else.
std::optional<StoreKind> KindOfStore(const std::string& path);
std::unique_ptr<MailStore> OpenStore(const std::string& path);
// A Maildir or an MH folder; nothing for anything else.
std::unique_ptr<FolderStore> OpenFolderStore(const std::string& path);

// What a folder holds that looks like mail but is not taken as a store, and why, as a phrase
// that follows the folder's name ("its new/ holds no message ..."); "" when there is nothing
// to tell. A folder is one store: numbered MH messages beside a Maildir's cur/ and new/ are
// not walked, and this says so.
std::string PassedOverInFolder(const std::string& folder);

// Whether the first line of `file` is a header field's name and colon, as a message's is.
bool BeginsWithHeaderField(const std::string& file);

// Whether the message's file is no longer under its name: a mail program moved it (a Maildir
// message flagged or read is renamed, from new/ to cur/) or deleted it after the listing.
// Such a message is left for the next run, which finds it under its new name.
bool MessageGone(const StoredMessage& message);

// Names in a store folder that are the store's own (cur, new, tmp; MH's numbered files):
// a search for stores below a folder does not look into them for more.
bool IsStorePart(StoreKind kind, const std::string& name);

}  // namespace vantrel::stores
