// The steps of a run over a folder store (Maildir, MH) that every front end takes alike: the
// messages listed and numbered through the folder, each walked from its own file into a
// scratch file on the file system it goes to, then put into the copy beside the store
// (NAME.new) or in the message's place, or left for the next run when a mail program moved
// or deleted it meanwhile. The front ends drive each message's walk (the batch decides by its
// plan, the window stops at each attachment and its listener decides) and tell the user what
// happened in their own words; what happens is done here.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "durable_files.h"
#include "processing_state.h"
#include "store.h"

namespace vantrel::run {

// What a folder run writes.
enum class FolderWrite {
  Nothing,   // a listing or a dry run: the folder is only read
  IntoCopy,  // every message into the copy beside the folder
  InPlace    // each changed message in its original's place, the original into the backup
};

// How the copy beside the folder is made.
enum class CopyMaking {
  // The copy's folder is created here and must not be there: a folder that appeared since
  // it was looked for is never mixed into.
  Exclusive,
  // The folder may be there already, made for this same run: as the folder above the copy
  // of a store inside this one (a Maildir++ subfolder's copy lies inside the outer copy), or
  // by the process that runs this one for the store's owner. It must be the run's own.
  Shared
};

enum class CopyMade {
  Made,
  WasThere,    // (exclusive) the copy's folder is there already
  NotCreated,  // its folder cannot be created (`problem`: the system's reason)
  NotFilled    // the store cannot make its parts in it (`problem`: the store's reason)
};

// What became of a message put into the copy.
enum class CopyPut {
  InCopy,
  Left,      // a mail program moved or deleted it meanwhile: for the next run
  NotInCopy  // it could not be put there (the reason told)
};

class FolderWalk {
 public:
  FolderWalk(stores::Store& store, FolderWrite write, std::string copyPath);

  stores::Store& Store() const { return store_; }
  FolderWrite Write() const { return write_; }
  const std::string& CopyPath() const { return copyPath_; }

  // Makes the copy, empty but for the files that give its messages' flags their meaning;
  // on failure the reason is in `problem` and nothing is left of a copy made in part.
  CopyMade MakeCopy(CopyMaking making, std::string& problem) const;

  // Lists the messages, numbered through the folder as the same messages in one mbox file
  // would be (those flagged as trashed are not walked and take no number).
  const std::vector<stores::StoredMessage>& List();
  const std::vector<stores::StoredMessage>& Messages() const { return messages_; }
  // The messages walked before the i-th.
  std::int64_t NumberedBefore(std::size_t i) const { return before_[i]; }

  // Where a message's walk writes its new message: a free name on the file system it goes
  // to that no mail program takes for a message; "" when nothing is written.
  std::string ScratchPath() const;
  // The engine's options for the walk of one message of the folder, which writes its new
  // message at `scratch`: the file read only when no link is at its name and it is still
  // the file listed; the new file made anew, and flushed only when it is kept.
  static void SetMessageOptions(RunOptions& options, const platform::FileIdentity& identity,
                                const std::string& scratch);
  // Whether a walk changed the message: an attachment removed, or its bytes not the same.
  static bool Changed(std::int64_t removed, std::int64_t newBytes,
                      const stores::FileSnapshot& original) {
    return removed > 0 || newBytes != original.size;
  }

  // A walk that did not come to its end leaves no scratch file behind.
  static void DropNewFile(const std::string& newFile);
  // Puts the message into the copy as it is (trashed, or after a failed walk).
  CopyPut PutAsItWas(const stores::StoredMessage& message, std::string& problem) const;
  // Puts a message walked to its end into the copy: a changed one as its new file (its size
  // into `bytesAfter`), an unchanged one as the original, `newFile` dropped. On failure the
  // copy holds nothing of it and `newFile` is gone.
  CopyPut PutWalked(const stores::StoredMessage& message, const std::string& newFile, bool changed,
                    std::int64_t& bytesAfter, std::string& problem) const;
  // Puts a changed message's new file in its place, its original into `backupPath`; the
  // Thunderbird index beside the folder goes into the backup first, once for the run.
  stores::MessageReplaced Replace(const stores::StoredMessage& message, const std::string& newFile,
                                  const stores::FileSnapshot& original, const std::string& mailPath,
                                  const std::string& backupPath);
  // Where the index went ("" while none was moved).
  std::string IndexBackup() const;

  // Flushes the copy's folders, once for all the messages put in them (each new message was
  // flushed as it was put there); one problem for each folder that failed.
  std::vector<std::string> FlushCopy() const;

 private:
  bool MoveIndexOnce(const std::string& mailPath, const std::string& backupPath,
                     std::string& problem);

  stores::Store& store_;
  const FolderWrite write_;
  const std::string copyPath_;
  std::vector<stores::StoredMessage> messages_;
  std::vector<std::int64_t> before_;
  mutable std::mutex indexMutex_;
  bool indexMoved_ = false;
  std::string indexBackup_;
};

}  // namespace vantrel::run
