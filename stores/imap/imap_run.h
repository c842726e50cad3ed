// A run of vantrel-batch over IMAP folders: the same decisions as for mail files, with the
// server's messages in place of a file's. The batch tool supplies the walk of one message
// and the output; everything between the tool and the server is here.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imap_address.h"
#include "imap_session.h"
#include "message_display.h"
#include "outcome.h"
#include "tnef_reader.h"

namespace vantrel::imap {

// One --list row, from the structure and the header fields alone.
struct ListedAttachment {
  std::string folder;        // the folder's address
  std::int64_t message = 0;  // the message's number in its folder, from 1
  std::string date, sender, recipient, subject, name;
  std::int64_t mailKB = 0;
  std::int64_t fileKB = 0;
  bool isBase64 = false;
  bool forwarded = false;
};

// The rows of a message the batch tool walked itself (where the server's description of its
// structure and its own header blocks disagree), each one a finished line.
using ListedRows = std::vector<std::string>;

// The batch tool's walk of one downloaded message, walked where it lies in memory.
struct MessageRewrite {
  bool completed = false;      // the walk reached the end without error
  std::string newMessage;      // the rewritten message's bytes (none in a dry run)
  std::int64_t removed = 0;    // attachments deleted or detached
  bool someKept = false;       // attachments that should have been detached were kept
  std::int64_t newBytes = -1;  // the rewritten message's size (a dry run writes none)
  std::int64_t walkTime = 0;   // the clock the walk used (the date of placeholder parts)
};

// What the run has done so far, for the progress line; shared by every connection.
struct ProgressCounts {
  std::atomic<std::int64_t> folders{0};
  std::atomic<std::int64_t> scanned{0};
  std::atomic<std::int64_t> downloaded{0};
  std::atomic<std::int64_t> rewritten{0};
  std::atomic<std::int64_t> bytesFreed{0};
};

// Which message of the server a downloaded one is, for the manifest of detached files.
struct ServerMessage {
  std::string folder;  // its folder's name, UTF-8
  std::uint32_t uid = 0;
  std::uint32_t uidValidity = 0;
};

struct ImapRunOptions {
  bool listOnly = false;
  // Whether the filters select an attachment of this name and size (the name a saved file
  // would get), and whether the batch takes it out (a forwarded mail may be walked instead).
  std::function<bool(const std::string& saveName, std::int64_t mailKB)> matches;
  std::function<bool(const std::string& saveName, std::int64_t mailKB, bool walkedInto)> removes;
  // Reads winmail.dat attachments in the scan, as the walk of the message will; none: a
  // winmail.dat is one attachment.
  std::shared_ptr<const TnefReader> tnefFiles;
  std::function<void(const ListedAttachment&)> listRow;
  std::function<ListedRows(std::string_view message, std::int64_t number,
                           const std::string& folder)>
      listDownloaded;
  std::function<void(const std::string& row)> listText;
  // `folder` and `number` (from 1) say which message of the server it is; `walkTime` is the
  // clock of an earlier walk to repeat (0: now), into a scratch folder of detached files
  // that goes away with it.
  std::function<MessageRewrite(std::string_view message, const std::string& detachFolder,
                               const std::string& folder, std::int64_t number,
                               std::int64_t walkTime, const ServerMessage& server)>
      rewrite;
  // What shapes the walk (mode, filters, placeholders, --detach DIR), as one text: a new
  // message names its digest, and an earlier run's copy only counts for a run of the same.
  std::string walkOptions;
  // One line of text for standard error, without its line end.
  std::function<void(const std::string&)> say;
  // Whether the message filters (date, sender, recipient) take a message, by the texts its
  // header fields give; a message they do not take is neither listed nor downloaded.
  std::function<bool(const MessageDisplay&)> selects;
  // Reads and decides as the run would, downloads what it must walk, and changes nothing:
  // the folders are opened read-only, nothing is appended, marked, backed up or journalled.
  bool dryRun = false;
  ConnectSettings connect;
  // The folder of the backup mboxes and journals: --backup DIR, else the state folder. Each
  // account has a folder of its own in it, USER@HOST.
  std::string backupRoot;
  // Where the folder locks are: the state folder ($XDG_STATE_HOME/vantrel), whatever
  // --backup says, so that runs with different backups still meet there.
  std::string stateRoot;
  // Backup folders of the older layout (HOST/FOLDER.journal below them) whose journals a
  // rerun also finishes.
  std::vector<std::string> earlierBackupRoots;
  bool waitForLock = false;  // --wait: a folder another run holds is waited for
  std::string detachRoot;    // --detach DIR; "" when nothing is detached
  bool expunge = false;      // --expunge: without UIDPLUS, EXPUNGE where only ours are marked
  int jobs = 1;              // connections at once, a folder on each at a time
  BackoffLimits throttle;    // the waits for a server that throttles (--throttle-wait)
  ProgressCounts* progress = nullptr;
  std::function<void()> onProgress;  // called after the counts changed
};

struct FolderResult {
  std::string label;  // the address of the folder
  // The worst of its messages' (NotReplaced: a rewrite that stopped midway), and what
  // stopped the folder before its end; statusText is what the end table shows.
  run::Status status = run::Status::NotProcessed;
  run::Hindrance hindrance = run::Hindrance::None;
  std::int64_t messages = 0;
  std::int64_t rewritten = 0;
  std::int64_t removed = 0;      // attachments deleted or detached
  std::int64_t bytesBefore = 0;  // the folder's messages before the run
  std::int64_t bytesAfter = 0;
  std::string statusText;
};

// The folder stopped by `hindrance`, told by its word.
void Hinder(FolderResult& result, run::Hindrance hindrance);

// USER@HOST of the mailbox the address logs in to (an administrator's USER*ADMIN is USER's).
std::string MailboxAccount(const ImapAddress& address);
// The local file of a folder's state below `root`: USER@HOST/FOLDER with `extension`
// (".mbox" the backup, ".journal", ".lock"), each level safe as a local name.
std::string FolderStatePath(const std::string& root, const std::string& account,
                            const std::string& folderKey, const char* extension);

// The state folder of IMAP runs (journals, default backups, locks): $XDG_STATE_HOME/vantrel,
// else ~/.local/state/vantrel.
std::string DefaultStateFolder();

// Every folder the address names, one after the other on one connection.
std::vector<FolderResult> RunImapAddress(const ImapAddress& address, const ImapRunOptions& options);

}  // namespace vantrel::imap
