// One mail file's run: the engine driven with the batch's decisions, its messages and
// summary, and with --replace the new file put in the mail file's place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "batch_console.h"
#include "batch_options.h"
#include "decision_plan.h"
#include "detach_record.h"
#include "folder_walk.h"
#include "identical_files.h"
#include "mail_store.h"
#include "outcome.h"

namespace vantrel::batch {

// The paths a dry run's walks gave out in a detach folder: they count as taken, though
// nothing was written, so that each file is named as the run would name it.
struct GivenNames {
  std::mutex mutex;
  std::set<std::string> paths;
};

// --list: how the rows name the file, and where they go.
struct ListPlace {
  bool fileColumn = false;
  // With this file alone: its header row, printed before its first row or, when it has
  // none, at its end.
  std::string header;
  std::string label;  // the file column ("" for the mail file's path): a server's folder
  // Where the rows go instead of standard output (a server's message's, gathered).
  std::function<void(const std::string&)> rowSink;
};

// What the walks of a store's messages share, each message walked on its own (nullptr: a
// walk keeps its own).
struct SharedByMessages {
  // --save-once: the files saved by all of them.
  IdenticalFiles* savedOnce = nullptr;
  // A dry run: the names all of them gave out in the detach folder.
  GivenNames* givenNames = nullptr;
};

// A message downloaded from a server, which begins with its header block.
struct ServerMessage {
  bool oneMessage = false;
  // Such a message walked where it lies in memory (mailPath only names it), and the bytes
  // that take its new message instead of a new file.
  std::optional<std::string_view> mailBytes;
  std::string* newBytes = nullptr;
  std::int64_t number = 0;  // in its folder, as the rows and the dry run's report count
  // The clock of Thunderbird's parts, LocalSecondsNow() when 0: a message walked again as an
  // earlier run walked it.
  std::int64_t placeholderTime = 0;
  // Its store ("imap"), folder, UID and UIDVALIDITY, for the manifest and the name
  // template. Mail files and folder stores fill in their own.
  run::MessageOrigin origin;
  // Cleared for a walk that only repeats an earlier one into a scratch folder: what it
  // saves is gone with the folder, and the manifest does not tell of it.
  bool writesManifest = true;
};

// One store of the run: what it is, where its results go, and how it is walked.
struct FileJob {
  std::string mailPath;
  // How its messages name the file: "" when the run has only this one file.
  std::string label;
  // Set when the file must not be run, with the reason (it would clash with another).
  std::string refusal;
  std::string detachFolder;  // --detach: where this file's attachments go
  std::string backupPath;    // --replace: where the original goes
  // The --backup folder given, or the folder beside the store that holds the day's backup
  // folder: below it no link is followed.
  std::string backupRoot;
  // A folder store (Maildir, MH): its messages are walked one by one, into its copy
  // (NAME.new) or, with --replace, in place.
  stores::StoreKind kind = stores::StoreKind::MboxFile;
  std::string copyPath;
  // The copy's folder is made by the run and must not be there, but for a copy that holds
  // the copies of other stores of the run (their runs may make it as the folder above
  // theirs) or whose folder the administrator's process made for the store's owner.
  run::CopyMaking copyMaking = run::CopyMaking::Exclusive;
  int messageJobs = 1;  // how many of its messages are walked side by side
  // An mbox file in a folder its owner cannot write (a mail spool), walked by a process
  // that is its owner: the administrator's process puts the new file in place after.
  bool putInPlaceByCaller = false;
  ListPlace list;
  SharedByMessages shared;
  ServerMessage server;
};

// An attachment a dry run would remove, for its list of the largest.
struct RemovedAttachment {
  std::int64_t mailBytes = 0;  // its body's bytes in the mail file
  std::string mailPath;
  std::int64_t message = 0;
  std::string date;
  std::string sender;
  std::string name;
};

// A mail file's or a folder store's run; the batch's exit status is the worst of its files'.
struct FileResult {
  run::Status status = run::Status::NotProcessed;
  std::int64_t messages = 0;
  std::int64_t removed = 0;  // attachments deleted or detached
  std::int64_t bytesBefore = 0;
  std::int64_t bytesAfter = -1;  // -1: no new file
  std::int64_t signedWithNamedParts = 0;
  // Detached files not saved again, since an identical one was there, and their bytes.
  std::int64_t identicalFiles = 0;
  std::int64_t identicalBytes = 0;
  bool replaced = false;
  std::string backupPath;  // where the original went
  std::string statusText;  // for the table
  // --dry-run: the largest attachments it would remove, largest first.
  std::vector<RemovedAttachment> largest;
};

// What one walk of the engine reads: an mbox file, or one message of a folder store in a
// file of its own.
struct WalkSource {
  std::string path;
  bool oneMessage = false;
  // A message of a folder: the folder's messages walked before it (--list numbers them
  // through the folder), and how its messages name it.
  std::int64_t messagesBefore = 0;
  std::string label;
  std::string newFilePath;  // "" for the engine's own, beside the file
  // A message of a folder: the file its listing found, read only when no link is at its
  // name and it is still that file.
  platform::FileIdentity identity;
  // A message of a folder store: its file's name there ("cur/NAME" in a Maildir).
  std::string messageFile;
};

struct Walked {
  FileResult result;
  run::Tally tally;
  std::string newFilePath;
};

// The engine's run over one file, with the batch's decisions; the engine's state, with its
// open files, is gone when this returns, so that the files can be renamed.
Walked WalkMailFile(const BatchOptions& options, const std::vector<PlannedDecision>& planned,
                    const FileJob& job, const WalkSource& source, WalkOutput& output);

// Said at the end of a run when signed or encrypted messages held named parts.
std::string SignedPartsNote(std::int64_t messages);

// A store opened for its walk: how it is walked is the store's to say (its capabilities),
// not the kind it was listed as.
struct StoreToWalk {
  // Nothing where the path opens no store any more (gone since it was listed, or a file
  // given by name that is no mbox file).
  std::unique_ptr<stores::Store> store;
  // One file the engine walks whole (`walkedWhole`), not message by message. A path that
  // opens no store is walked as it was listed: a file whole, so that the engine says why it
  // is no mail file.
  bool walkedWhole = false;
};
StoreToWalk OpenToWalk(const std::string& path, stores::StoreKind listedAs);

FileResult RunMailFile(const BatchOptions& options, const std::vector<PlannedDecision>& planned,
                       const FileJob& job, WalkOutput& console);
// With --replace, an mbox file's walk done (`result`): its new file put in its place, the
// original into the backup folder, unless the file changed since `original`.
void PutMailFileInPlace(const BatchOptions& options, const FileJob& job,
                        const stores::FileSnapshot& original, WalkOutput& console,
                        FileResult& result);

}  // namespace vantrel::batch
