#include "maildir.h"

// renameat2 and RENAME_EXCHANGE
#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "maildir_name.h"
#include "mh_folder.h"
#include "scratch_names.h"
#include "store_copy.h"

namespace vantrel::stores {

namespace fs = std::filesystem;

namespace {

constexpr const char* kScratchPrefix = "vantrel-";
constexpr const char* kJournalName = ".vantrel-replace-journal";
// Files of the folder that give its messages' flags their meaning: Dovecot's names of the
// keyword letters, and the mark of a Maildir++ subfolder.
const std::vector<const char*> kFlagFiles{"dovecot-keywords", "maildirfolder"};

bool IsFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool UnsafeInJournal(const std::string& name) {
  return name.find_first_of("\t\n\r") != std::string::npos;
}

// Puts `from` in the place of `to` and `to` in the place of `from` in one step, so that a
// reader of the folder finds the message under its name at every moment. Where the system
// cannot exchange, `from` replaces `to` (`exchanged` false). False when `to` is gone.
bool ExchangeFiles(const std::string& from, const std::string& to, bool& exchanged,
                   std::string& problem) {
  exchanged = false;
#ifdef RENAME_EXCHANGE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
    exchanged = true;
    return true;
  }
  if (errno == ENOENT) {
    problem = "the message was moved or flagged by a mail program during the run";
    return false;
  }
#endif
  std::error_code ec;
  if (!fs::exists(to, ec)) {
    problem = "the message was moved or flagged by a mail program during the run";
    return false;
  }
  fs::rename(from, to, ec);
  if (ec) problem = "the new message cannot take the place of " + to + ": " + ec.message();
  return !ec;
}

// A seam for the tests of a stopped run: the process ends at once at the step named by
// VANTREL_BATCH_TEST_STOP_AT, as a kill there would end it.
void StopHereForTest(const char* step) {
  const char* wanted = std::getenv("VANTREL_BATCH_TEST_STOP_AT");
  if (wanted != nullptr && std::strcmp(wanted, step) == 0) std::_Exit(9);
}

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = std::fopen(b.c_str(), "rb");
  bool same = fa != nullptr && fb != nullptr;
  std::array<char, 1 << 14> ba{};
  std::array<char, 1 << 14> bb{};
  while (same) {
    const std::size_t na = std::fread(ba.data(), 1, ba.size(), fa);
    const std::size_t nb = std::fread(bb.data(), 1, bb.size(), fb);
    same = na == nb &&
           std::equal(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(na), bb.begin());
    if (na == 0) break;
  }
  if (fa != nullptr) std::fclose(fa);
  if (fb != nullptr) std::fclose(fb);
  return same;
}

std::uint64_t InodeOf(const fs::path& path) {
  return SnapshotOf(path.string()).inode;
}

// The backup of a Maildir is a Maildir too, so that a mail program can open it.
bool MakeBackupMaildir(const fs::path& backup, std::string& problem) {
  for (const char* sub : {"cur", "new", "tmp"})
    if (!CreateFoldersDurably(backup / sub, problem)) return false;
  return true;
}

// The info's letters in IMAP's spelling, as servers that keep Maildirs map them; the
// lowercase letters are keywords whose names only the folder's keyword file knows.
std::vector<std::string> FlagsOf(const MaildirName& name) {
  static constexpr std::pair<char, const char*> kFlags[] = {
      {'D', "\\Draft"},    {'F', "\\Flagged"}, {'P', "$Forwarded"},
      {'R', "\\Answered"}, {'S', "\\Seen"},    {'T', "\\Deleted"}};
  std::vector<std::string> flags;
  for (const auto& [letter, flag] : kFlags)
    if (name.info.find(letter) != std::string::npos) flags.emplace_back(flag);
  return flags;
}

}  // namespace

namespace {

// The first message file of `folder` by name (dot files are no messages), "" for none.
std::string FirstMessageFile(const fs::path& folder) {
  std::string first;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeError;
    if (name.empty() || name[0] == '.' || it->is_symlink(typeError) ||
        !it->is_regular_file(typeError))
      continue;
    if (first.empty() || it->path().string() < first) first = it->path().string();
  }
  return first;
}

}  // namespace

bool IsMaildir(const std::string& folder) {
  const fs::path root(folder);
  if (!IsFolder(root / "new")) return false;
  if (IsFolder(root / "cur")) return true;
  // A delivery agent makes tmp/ and new/ only, and Dovecot makes the missing cur/ when it
  // opens such a folder; its copy gets all three. Mail programs that look for a Maildir
  // want cur/, so new/ alone (a folder of .eml files may be named so) is none.
  if (!IsFolder(root / "tmp")) return false;
  const std::string first = FirstMessageFile(root / "new");
  return first.empty() || BeginsWithHeaderField(first);
}

bool IsMaildirPart(const std::string& name) {
  return name == "cur" || name == "new" || name == "tmp";
}

std::string PassedOverInMaildir(const std::string& folder) {
  const fs::path root(folder);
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

Maildir::Maildir(std::string path)
    : FileStore(std::move(path)), journal_((fs::path(Path()) / kJournalName).string()) {}

std::vector<StoredMessage> Maildir::Messages() const {
  std::vector<StoredMessage> messages;
  notMessages_.clear();
  for (const char* sub : {"cur", "new"}) {
    std::error_code ec;
    if (fs::is_symlink(fs::path(Path()) / sub, ec)) {
      notMessages_.push_back((fs::path(Path()) / sub).string() +
                             ": a symbolic link, not followed; its messages skipped");
      continue;
    }
    for (fs::directory_iterator it(fs::path(Path()) / sub, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      StoredMessage message;
      message.path = it->path().string();
      message.subfolder = sub;
      message.name = name;
      if (name.empty() || name[0] == '.' || !IsMessageFile(it->path().string(), message)) continue;
      const MaildirName parsed = ParseMaildirName(name);
      message.trashed = parsed.Trashed();
      message.flags = FlagsOf(parsed);
      messages.push_back(std::move(message));
    }
  }
  std::sort(messages.begin(), messages.end(), [](const StoredMessage& a, const StoredMessage& b) {
    return a.name != b.name ? a.name < b.name : a.subfolder < b.subfolder;
  });
  return messages;
}

bool Maildir::CreateCopy(const std::string& copyPath, std::string& problem) const {
  if (!MakeCopyFolders(Path(), copyPath, {"cur", "new", "tmp"}, problem)) return false;
  CopyHelperFiles(Path(), copyPath, kFlagFiles);
  // A sync tool finds the copy, once put in the folder's place, in the state it left.
  CopyHelperFiles(Path(), copyPath, SyncStateFileNames());
  return true;
}

std::optional<MaildirSync> Maildir::KeptInSyncBy() const {
  std::call_once(syncOnce_, [this] { sync_ = SyncOfMaildir(Path()); });
  return sync_;
}

std::string Maildir::ScratchPath(const std::string& storePath) const {
  return ScratchPathIn((fs::path(storePath) / "tmp").string(), kScratchPrefix);
}

bool Maildir::PutFileIntoCopy(const StoredMessage& message, const std::string& copyPath,
                              const std::string& newFile, std::string& problem) const {
  std::string name = message.name;
  const MaildirName parsed = ParseMaildirName(name);
  // Under a sync tool a changed message is named as Replace names it, so that the tool takes
  // it for a new message (no UID of its own) and the original's UID for one deleted.
  const bool named = !newFile.empty() && KeptInSyncBy().has_value();
  MessageSizes sizes;
  if (!newFile.empty() && (parsed.HasField('S') || parsed.HasField('W'))) {
    if (!MeasureMessageFile(newFile, sizes)) {
      problem = "the new message " + newFile + " cannot be read";
      return false;
    }
    name = NameWithSizes(parsed, sizes);
  }
  if (named) name = FreshMaildirName(parsed, sizes);
  return PlaceInCopy(message.path, fs::path(copyPath) / message.subfolder / name, newFile, problem);
}

MessageReplaced Maildir::ReplaceWithFile(const StoredMessage& message, const std::string& newFile,
                                         const FileSnapshot& original,
                                         const std::string& backupFolder) {
  MessageReplaced result;
  std::string& problem = result.problem;
  const fs::path root(Path());
  if (UnsafeInJournal(message.name)) {
    problem = "its file name holds a tab or a line end";
    return result;
  }
  if (SnapshotOf(message.path) != original) {
    problem = "the message changed while it was read";
    return result;
  }
  TakeModeAndTimeOf(message.path, newFile);
  if (!SyncFile(newFile, problem)) return result;
  const MaildirName parsed = ParseMaildirName(message.name);
  MessageSizes sizes;
  if ((parsed.HasField('S') || parsed.HasField('W')) && !MeasureMessageFile(newFile, sizes)) {
    problem = "the new message " + newFile + " cannot be read";
    return result;
  }
  const fs::path target = root / message.subfolder / FreshMaildirName(parsed, sizes);
  const fs::path backup(backupFolder);
  if (!MakeBackupMaildir(backup, problem)) return result;

  const JournalEntry entry{fs::path(message.path).lexically_relative(root).string(),
                           target.lexically_relative(root).string(),
                           fs::path(newFile).lexically_relative(root).string(), InodeOf(newFile),
                           fs::absolute(backup / message.subfolder / message.name).string()};
  if (!journal_.Begin(entry, problem)) return result;
  StopHereForTest("journal");
  fs::path kept = entry.backup;
  const bool keptBefore = SameFile(kept, message.path);
  if (!keptBefore && !KeepInBackup(message.path, entry.backup, kept, problem)) {
    journal_.End(entry);
    return result;
  }
  StopHereForTest("backup");
  auto dropBackup = [&] {
    std::error_code ignored;
    if (!keptBefore) fs::remove(kept, ignored);
    journal_.End(entry);
  };
  // Once more now that the backup holds it: a mail program may have written meanwhile.
  if (SnapshotOf(message.path) != original) {
    problem = "the message changed while it was read";
    dropBackup();
    return result;
  }
  bool exchanged = false;
  if (!ExchangeFiles(newFile, message.path, exchanged, problem)) {
    dropBackup();
    return result;
  }
  result.replaced = true;
  result.backupPath = kept.string();
  StopHereForTest("exchanged");
  std::error_code ec;
  fs::rename(message.path, target, ec);
  if (ec) {
    // The new message is in place under the original's name; the next run renames it.
    problem = "the new message keeps the name " + message.name + " for now: " + ec.message();
    result.path = message.path;
    SyncFolder(message.path, problem);
    return result;
  }
  result.path = target.string();
  StopHereForTest("renamed");
  // After the exchange the scratch name holds the original, which the backup keeps.
  if (exchanged) fs::remove(newFile, ec);
  std::string ignored;
  SyncFolder(target.string(), ignored);
  journal_.End(entry);
  return result;
}

bool Maildir::FinishEntry(const JournalEntry& entry, const std::string& backupFolder) {
  const fs::path root(Path());
  const fs::path original = root / entry.original;
  const fs::path target = root / entry.target;
  const fs::path scratch = root / entry.scratch;
  const fs::path backup(entry.backup);
  std::error_code ec;
  const bool newInPlace = fs::exists(original, ec) && InodeOf(original) == entry.inode;
  if (newInPlace && !fs::exists(target, ec)) fs::rename(original, target, ec);
  const bool placed = newInPlace || (fs::exists(target, ec) && InodeOf(target) == entry.inode);
  // Stopped before the new message took the original's place: the walk is done again, and
  // the backup's second name of the original still in place goes.
  if (!placed && fs::exists(original, ec) && SameFile(backup, original)) fs::remove(backup, ec);
  std::string problem;
  // A link at the scratch name is none of the run's files: its name goes, never followed.
  if (fs::is_symlink(scratch, ec)) fs::remove(scratch, ec);
  if (fs::exists(scratch, ec)) {
    if (InodeOf(scratch) == entry.inode) {
      fs::remove(scratch, ec);  // the new message, never put in place
    } else if (fs::exists(backup, ec) &&
               (SameFile(scratch, backup) || SameBytes(scratch, backup))) {
      fs::remove(scratch, ec);  // the original after the exchange, which the backup holds
    } else {
      // The original after the exchange, and the journal's backup is gone: this run's
      // backup takes it (the journal names no place to write to).
      fs::path kept;
      const fs::path wanted = fs::path(backupFolder) /
                              fs::path(entry.original).parent_path().filename() /
                              fs::path(entry.original).filename();
      if (MakeBackupMaildir(backupFolder, problem) && KeepInBackup(scratch, wanted, kept, problem))
        fs::remove(scratch, ec);
    }
  }
  if (placed) SyncFolder(target.string(), problem);
  return !fs::exists(scratch, ec);
}

// An entry speaks only of the store's own files: messages in cur/ or new/, scratch files in
// tmp/. A journal that says otherwise was not written by a run, and nothing is done by it.
bool Maildir::EntryInStore(const JournalEntry& entry) {
  auto inFolder = [](const std::string& relative, std::initializer_list<const char*> subs) {
    const fs::path path(relative);
    const std::string name = path.filename().string();
    const std::string sub = path.parent_path().string();
    return !name.empty() && name != "." && name != ".." && !path.is_absolute() &&
           std::any_of(subs.begin(), subs.end(), [&](const char* s) { return sub == s; });
  };
  return inFolder(entry.original, {"cur", "new"}) && inFolder(entry.target, {"cur", "new"}) &&
         inFolder(entry.scratch, {"tmp"}) &&
         IsScratchName(fs::path(entry.scratch).filename().string(), kScratchPrefix) &&
         fs::path(entry.backup).is_absolute();
}

std::string Maildir::FinishEarlierRun(const std::string& backupFolder) {
  // New messages are written in tmp/, which some tools leave out of a Maildir they make.
  std::error_code ec;
  fs::create_directory(fs::path(Path()) / "tmp", ec);
  std::vector<JournalEntry> entries = journal_.Unfinished();
  const auto foreign = std::remove_if(entries.begin(), entries.end(),
                                      [](const JournalEntry& e) { return !EntryInStore(e); });
  const std::size_t ignored = static_cast<std::size_t>(entries.end() - foreign);
  entries.erase(foreign, entries.end());
  std::vector<std::string> keep;
  for (const JournalEntry& entry : entries)
    if (!FinishEntry(entry, backupFolder))
      keep.push_back((fs::path(Path()) / entry.scratch).string());
  RemoveStaleScratch((fs::path(Path()) / "tmp").string(), kScratchPrefix, keep);
  journal_.Remove();
  std::string note;
  if (!entries.empty())
    note = "finished " + std::to_string(entries.size()) +
           " replacements that an earlier run left midway";
  if (ignored > 0)
    note += std::string(note.empty() ? "" : "; ") + "ignored " + std::to_string(ignored) +
            " lines of its journal that speak of files outside the folder";
  return note;
}

}  // namespace vantrel::stores
