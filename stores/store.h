// A store of mail, whatever keeps it: an mbox file, a folder that keeps a file per message
// (Maildir, MH, a folder of .eml files), a folder on an IMAP server. A run walks any store
// through this interface alone: it lists the messages with what the store knows of them
// without reading them, reads one as bytes, and puts its new message in the original's place
// (the original safe in a backup first) or into a copy of the store beside it. What a kind
// can do beyond the operations every store has, it says in its capabilities; an operation a
// store lacks refuses with a reason and changes nothing.
//
// A store is opened by its path or address through the registry (stores/registry), which
// knows every kind; nothing outside a kind's own file names its class.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "durable_files.h"
#include "platform.h"
#include "sync_tool.h"

namespace vantrel::stores {

enum class StoreKind { MboxFile, Maildir, Mh, EmlFolder, ImapFolder };

// What a kind of store can do beyond listing, reading and replacing its messages.
struct StoreCapabilities {
  // Messages() fills each message's `attachments` from the store's own description of its
  // structure, so that a run need not read a message that holds none.
  bool structureScan = false;
  // Replace puts a new message in the original's place (false: a store that is only read).
  bool exchangeInPlace = false;
  // CreateCopy and PutIntoCopy: an empty store of the same kind beside this one (NAME.new)
  // takes each message, changed or not.
  bool copyBeside = false;
  // A replaced original is removed by its UID alone, leaving every other message as it is
  // (an IMAP server with UIDPLUS); without it an original stays marked until an expunge of
  // the whole folder.
  bool expungeByUid = false;
  // One file that the engine walks whole, separators and all (an mbox file): Messages()
  // gives the file itself, once, and the engine writes its new file beside it.
  bool walkedWhole = false;
};

// An attachment as a store's structure scan shows it, before the message is read: what the
// run's decisions need, in the engine's terms.
struct ListedAttachment {
  std::string name;         // UTF-8, as the engine shows it
  std::string saveName;     // what the filters see: an untitled part's name gains its extension
  std::int64_t mailKB = 0;  // its size in the mail, as the engine counts it
  std::int64_t fileKB = 0;  // its size once decoded, on disk
  bool forwarded = false;   // inside a forwarded message
  // A part that is kept and walked into, never removed itself: a forwarded message, a
  // winmail.dat whose files follow it.
  bool walkedInto = false;
};

struct StoredMessage {
  std::string path;       // the message's file; "" in a store that keeps no files here
  std::string subfolder;  // "cur" or "new" in a Maildir; "" elsewhere
  std::string name;       // the file's name in its folder; a UID's digits on a server
  // A Maildir message flagged T (trashed): it is left as it is, not walked.
  bool trashed = false;
  // The file the listing found: the walk reads that file or none.
  platform::FileIdentity identity = {};

  // What the listing knows without reading the message.
  std::int64_t size = -1;  // its bytes; -1 where the listing does not tell
  // Its flags in IMAP's spelling ("\\Seen", "\\Answered", "\\Flagged", "\\Deleted",
  // "\\Draft", keywords as they stand); empty where the store keeps none in its listing.
  std::vector<std::string> flags;
  // When it came into the store, in seconds since the epoch (a file's modification time, a
  // server's internal date); 0 where the listing does not tell.
  std::int64_t dateSeconds = 0;
  std::uint32_t uid = 0;  // a server's UID; 0 elsewhere
  // With a structure scan: the attachments its structure shows, in the walk's order (empty:
  // none, so the run may pass the message over). Nothing where the store has no scan or its
  // structure cannot tell: the walk decides.
  std::optional<std::vector<ListedAttachment>> attachments;
};

struct MessageReplaced {
  bool replaced = false;
  std::string path;             // the new message's file (a store's address without files)
  std::string backupPath;       // where the original is now
  std::string indexBackupPath;  // where a Thunderbird index beside it went ("" for none)
  std::string problem;          // why it was not replaced, or a warning after it was
};

// Where Read puts a message's bytes, in order, as the store gives them.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // False stops the read (the sink cannot take more); Read then fails.
  virtual bool Write(std::string_view bytes) = 0;
};

// A sink that keeps the message in memory.
class StringSink final : public MessageSink {
 public:
  bool Write(std::string_view bytes) override {
    bytes_.append(bytes);
    return true;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// A walk's new message: the file the engine wrote (at the store's ScratchPath), or the
// bytes it wrote to memory. No file and no bytes: the message is unchanged (PutIntoCopy then
// gives the original a second name).
class NewMessage {
 public:
  NewMessage() = default;
  // A file's path, as the run names the engine's new file.
  NewMessage(std::string file) : file_(std::move(file)) {}  // NOLINT: a path is a new message
  NewMessage(const char* file) : file_(file) {}             // NOLINT
  // The bytes stay the caller's; they must live until the call that takes them returns.
  static NewMessage InMemory(std::string_view bytes) {
    NewMessage message;
    message.bytes_ = bytes;
    message.inMemory_ = true;
    return message;
  }

  bool IsInMemory() const { return inMemory_; }
  bool Unchanged() const { return !inMemory_ && file_.empty(); }
  const std::string& File() const { return file_; }
  std::string_view Bytes() const { return bytes_; }

 private:
  std::string file_;
  std::string_view bytes_;
  bool inMemory_ = false;
};

// The interface every kind of store implements. Required of every store: Kind,
// Capabilities, Messages, Read, Snapshot, FinishEarlierRun. Replace and EndReplacing where
// `exchangeInPlace`; CreateCopy, ScratchPath and PutIntoCopy where `copyBeside`. A store is
// used by one run; Replace, PutIntoCopy and Read are safe to call from several threads for
// different messages.
class Store {
 public:
  // `path`: the path or address the store was opened by.
  explicit Store(std::string path) : path_(std::move(path)) {}
  virtual ~Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  virtual StoreKind Kind() const = 0;
  virtual StoreCapabilities Capabilities() const = 0;
  const std::string& Path() const { return path_; }

  // The messages to walk, in the store's order; what is added while a run goes on is left
  // for the next run.
  virtual std::vector<StoredMessage> Messages() const = 0;
  // What the last Messages() passed over where a message would be, each "PATH: why" (a
  // symbolic link, a FIFO, a device: never followed, never read).
  const std::vector<std::string>& NotMessages() const { return notMessages_; }

  // The message's bytes into `sink`, exactly as the store keeps them: a file only when it
  // is still the one the listing found. False with the reason in `problem`.
  virtual bool Read(const StoredMessage& message, MessageSink& sink,
                    std::string& problem) const = 0;
  // What the message is now, taken before its walk and given back to Replace, which puts
  // nothing in its place when the message changed since.
  virtual FileSnapshot Snapshot(const StoredMessage& message) const = 0;

  // Finishes what a run that was stopped midway left undone (a replace's journal, scratch
  // files), before the messages are listed; says what it did (or "" for nothing).
  // `backupFolder` is where this store's backup goes.
  virtual std::string FinishEarlierRun(const std::string& backupFolder) = 0;

  // Puts `newMessage` in the message's place, unless the message changed since `original`
  // was taken (Snapshot); the original goes into `backupFolder`, this store's backup, in the
  // same layout, before anything replaces it, and is never deleted. A stop at any moment
  // leaves the original or the new message in place and the next run's FinishEarlierRun
  // finishes the rest.
  virtual MessageReplaced Replace(const StoredMessage& message, const NewMessage& newMessage,
                                  const FileSnapshot& original, const std::string& backupFolder);
  // After the last Replace: drops what the run kept to finish it after a stop.
  virtual void EndReplacing() {}

  // An empty store of the same kind at `copyPath`, with the files that give the messages'
  // flags their meaning (MH sequences, a Maildir's keyword names).
  virtual bool CreateCopy(const std::string& copyPath, std::string& problem) const;
  // A free path for a walk's new message in the store at `storePath` (this one or its
  // copy): on its file system, and a name no mail program takes for a message. "" where the
  // walk writes to memory (a store that keeps no files here).
  virtual std::string ScratchPath(const std::string& storePath) const;
  // Puts the message into the copy under its own name and flags: `newMessage` there, or
  // with it unchanged the original given a second name (copied where links fail).
  virtual bool PutIntoCopy(const StoredMessage& message, const std::string& copyPath,
                           const NewMessage& newMessage, std::string& problem) const;

  // The sync tool that keeps the store in step with an IMAP server (a Maildir's), if any.
  virtual std::optional<MaildirSync> KeptInSyncBy() const { return std::nullopt; }

 protected:
  mutable std::vector<std::string> notMessages_;

 private:
  std::string path_;
};

// The names the stores had before every kind shared one interface.
using MailStore = Store;
using FolderStore = Store;

}  // namespace vantrel::stores
