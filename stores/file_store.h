// What the kinds of store whose messages are files on this machine share (an mbox file,
// Maildir, MH, a folder of .eml files): a message is read from its own file, never through a
// link, and a new message given as bytes is first written to the store's scratch path, so
// that each kind puts files in place and nothing else.
#pragma once

#include <string>

#include "store.h"

namespace vantrel::stores {

// What a folder that keeps one file per message can do: its messages exchanged in place, and
// a copy of it beside it.
StoreCapabilities OneFilePerMessage();

class FileStore : public Store {
 public:
  using Store::Store;

  bool Read(const StoredMessage& message, MessageSink& sink, std::string& problem) const override;
  FileSnapshot Snapshot(const StoredMessage& message) const override;
  MessageReplaced Replace(const StoredMessage& message, const NewMessage& newMessage,
                          const FileSnapshot& original, const std::string& backupFolder) final;
  bool PutIntoCopy(const StoredMessage& message, const std::string& copyPath,
                   const NewMessage& newMessage, std::string& problem) const final;

 protected:
  // Replace and PutIntoCopy with the new message in a file of this store's file system
  // (at ScratchPath); in PutFileIntoCopy `newFile` is "" for an unchanged message.
  virtual MessageReplaced ReplaceWithFile(const StoredMessage& message, const std::string& newFile,
                                          const FileSnapshot& original,
                                          const std::string& backupFolder) = 0;
  virtual bool PutFileIntoCopy(const StoredMessage& message, const std::string& copyPath,
                               const std::string& newFile, std::string& problem) const;

  // Whether the entry at `path` is a message file, filling its identity; an entry that is
  // neither a file nor a folder is noted in NotMessages().
  bool IsMessageFile(const std::string& path, platform::FileIdentity& identity) const;
  // IsMessageFile that also fills what the listing knows of the file (identity, size, date).
  bool IsMessageFile(const std::string& path, StoredMessage& message) const;
};

// ReplaceWithFile for a kind whose new message keeps the original's name (an MH message's
// number, an .eml file's name): once the original has a second name in `backupFolder`/NAME,
// one rename puts the new file in its place, so that a stop at any moment leaves the original
// or the new message there, and at most a scratch file the next run removes.
MessageReplaced ReplaceUnderItsName(const StoredMessage& message, const std::string& newFile,
                                    const FileSnapshot& original, const std::string& backupFolder);

}  // namespace vantrel::stores
