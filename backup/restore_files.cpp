#include "restore_files.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "durable_files.h"
#include "mail_store.h"
#include "maildir_name.h"
#include "mbox_replace.h"
#include "replaced_record.h"
#include "scratch_names.h"
#include "sha256.h"
#include "store_registry.h"

namespace vantrel::backup {

namespace {

namespace fs = std::filesystem;

using Say = std::function<void(const std::string&)>;

// A seam for the tests of a stopped restore: the process ends at once at the step named.
void StopHereForTest(const char* step) {
  const char* wanted = std::getenv("VANTREL_BATCH_TEST_STOP_AT");
  if (wanted != nullptr && std::strcmp(wanted, step) == 0) std::_Exit(9);
}

// `from`'s bytes from `offset` on, appended to `to`.
bool AppendTail(const std::string& from, std::int64_t offset, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::app);
  if (!in || !out || !in.seekg(offset)) return false;
  out << in.rdbuf();
  return static_cast<bool>(out.flush());
}

bool EndsWithLineEnd(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in || in.tellg() <= 0) return true;
  in.seekg(-1, std::ios::end);
  return in.get() == '\n';
}

constexpr const char* kMailFileScratch = ".vantrel-restore-";

FilesRestored RestoreMailFile(const std::string& backup, const std::string& store, const Say& say) {
  FilesRestored result;
  std::string problem;
  const std::optional<stores::FileDigest> placed = ReadReplacedFile(backup, problem);
  const std::optional<stores::FileDigest> original = stores::DigestOfFile(backup);
  if (!original) {
    say(backup + ": cannot read the backup");
    return result;
  }
  const stores::FileSnapshot snapshot = stores::SnapshotOf(store);
  const std::optional<stores::FileDigest> startOfStore =
      stores::DigestOfFile(store, original->size);
  if (startOfStore && *startOfStore == *original) {
    say(store + ": holds its original already; nothing to do");
    result.finished = true;
    result.already = 1;
    return result;
  }
  if (!placed) {
    say(store + ": " + problem + "; left as it is");
    return result;
  }
  const std::optional<stores::FileDigest> written = stores::DigestOfFile(store, placed->size);
  if (!written || *written != *placed) {
    say(store +
        ": changed since the run put it in place (not only mail added at its end); "
        "left as it is, its original stays in " +
        backup);
    result.finished = true;
    result.left = 1;
    return result;
  }
  // The original, then what arrived since the run; a mail program writes each message
  // after a line end. A scratch file a stopped restore left goes first.
  const std::string folder = fs::absolute(store).parent_path().string();
  stores::RemoveStaleScratch(folder, kMailFileScratch, {});
  const std::string scratch = stores::ScratchPathIn(folder, kMailFileScratch);
  std::error_code ec;
  bool built = stores::CopyDurably(backup, scratch, problem);
  const std::int64_t arrived = snapshot.size - placed->size;
  if (built && arrived > 0) {
    if (!EndsWithLineEnd(scratch)) std::ofstream(scratch, std::ios::binary | std::ios::app) << '\n';
    built = AppendTail(store, placed->size, scratch);
    if (!built) problem = "cannot write " + scratch;
  }
  if (!built) {
    fs::remove(scratch, ec);
    say(store + ": " + problem + "; left as it is");
    return result;
  }
  stores::TakeModeAndTimeOf(store, scratch);
  StopHereForTest("restore-copied");
  // The cleaned file goes into the backup beside the original: nothing is deleted.
  const stores::ReplaceOutcome outcome =
      stores::PutNewFileInPlace({store, scratch, backup + ".cleaned", snapshot});
  if (!outcome.replaced) {
    fs::remove(scratch, ec);
    say(store + ": not restored: " + outcome.problem + "; left as it is");
    return result;
  }
  say(store + ": its original is back" +
      (arrived > 0 ? " with the " + std::to_string(arrived) + " bytes of mail that arrived since"
                   : std::string()) +
      "; the cleaned file is " + outcome.backupPath);
  result.finished = true;
  result.restored = 1;
  return result;
}

// The Maildir message of `unique` in `folder` (cur/ or new/), whatever its flags are now;
// "" when there is none.
fs::path FindByUnique(const fs::path& folder, const std::string& unique) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (stores::ParseMaildirName(entry.path().filename().string()).unique == unique)
      return entry.path();
  }
  return {};
}

// The original's name with the flags the cleaned message has now.
std::string NameWithFlagsOf(const std::string& original, const std::string& cleaned) {
  const stores::MaildirName o = stores::ParseMaildirName(original);
  const stores::MaildirName c = stores::ParseMaildirName(cleaned);
  std::string name = o.unique + o.fields;
  if (c.separator != '\0') name += std::string(1, c.separator) + "2," + c.info;
  return name;
}

FilesRestored RestoreFolderStore(const std::string& backup, const std::string& store,
                                 stores::FolderStore& folderStore, const Say& say) {
  FilesRestored result;
  std::string problem;
  const auto records = ReadReplacedMessages(backup, problem);
  if (!problem.empty()) {
    say(backup + ": " + problem);
    return result;
  }
  // What a stopped run left (a replace's journal, scratch files of a restore) is finished
  // first, so that each message is where that run would have left it.
  const std::string finished = folderStore.FinishEarlierRun(backup);
  if (!finished.empty()) say(store + ": " + finished);
  const bool maildir = folderStore.Kind() == stores::StoreKind::Maildir;
  std::error_code ec;
  for (const auto& [inBackup, record] : records) {
    const fs::path original = fs::path(backup) / inBackup;
    const fs::path recorded = fs::path(store) / record.inStore;
    const std::string label = store + "/" + record.inStore;
    const std::optional<stores::FileDigest> originalDigest =
        stores::DigestOfFile(original.string());
    if (!originalDigest) {
      say(label + ": its original " + original.string() + " is not in the backup; left");
      ++result.left;
      continue;
    }
    fs::path cleaned = recorded;
    if (maildir && !fs::exists(cleaned, ec)) {
      cleaned = FindByUnique(recorded.parent_path(),
                             stores::ParseMaildirName(recorded.filename().string()).unique);
      // A message read since moved from new/ to cur/.
      if (cleaned.empty() && recorded.parent_path().filename() == "new")
        cleaned = FindByUnique(recorded.parent_path().parent_path() / "cur",
                               stores::ParseMaildirName(recorded.filename().string()).unique);
    }
    fs::path target = cleaned;
    if (maildir) {
      const fs::path folder = cleaned.empty() ? recorded.parent_path() : cleaned.parent_path();
      const fs::path found =
          FindByUnique(folder, stores::ParseMaildirName(original.filename().string()).unique);
      target = !found.empty()
                   ? found
                   : folder / NameWithFlagsOf(original.filename().string(),
                                              cleaned.empty() ? original.filename().string()
                                                              : cleaned.filename().string());
    }
    const std::optional<stores::FileDigest> atTarget =
        target.empty() ? std::nullopt : stores::DigestOfFile(target.string());
    const bool originalBack = atTarget && *atTarget == *originalDigest;
    if (originalBack && (cleaned.empty() || cleaned == target)) {
      ++result.already;
      continue;
    }
    if (!originalBack && cleaned.empty()) {
      say(label + ": the cleaned message is no longer in the store; its original stays in " +
          original.string());
      ++result.withoutCopy;
      continue;
    }
    const std::optional<stores::FileDigest> cleanedNow = stores::DigestOfFile(cleaned.string());
    if (!cleanedNow || *cleanedNow != record.placed) {
      say(label +
          ": changed since the run put it in place; left as it is, its original stays "
          "in " +
          original.string());
      ++result.left;
      continue;
    }
    if (!originalBack) {
      const std::string scratch = folderStore.ScratchPath(store);
      if (!stores::CopyDurably(original, scratch, problem)) {
        say(label + ": " + problem);
        return result;
      }
      stores::TakeModeAndTimeOf(cleaned.string(), scratch);
      StopHereForTest("restore-copied");
      if (!maildir || target == cleaned) {
        // One rename: the store holds the cleaned message or the original at every moment.
        fs::rename(scratch, target, ec);
      } else if (!stores::LinkAs(scratch, target, ec)) {
        // A link never takes a name that exists; where there are no links, a rename.
        ec.clear();
        if (!fs::exists(target)) fs::rename(scratch, target, ec);
      }
      std::error_code ignored;
      fs::remove(scratch, ignored);
      if (ec) {
        say(label + ": the original cannot be put back: " + ec.message());
        return result;
      }
    }
    StopHereForTest("restore-placed");
    // The original is in place: the cleaned message goes (its bytes are what the run made
    // of the original, which is back).
    if (maildir && cleaned != target) fs::remove(cleaned, ec);
    stores::SyncFolder(target.string(), problem);
    ++result.restored;
  }
  // A run stopped between a message's replace and its record leaves an original the
  // record does not name: told, never guessed at.
  std::int64_t unrecorded = 0;
  for (auto it = fs::recursive_directory_iterator(backup, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // A store inside this one (Maildir++ .Sent) has a backup and a record of its own.
    if (it->is_directory(ec) && fs::exists(it->path() / kReplacedRecordName, ec)) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string inBackup = it->path().lexically_relative(backup).string();
    if (it->is_regular_file(ec) && it->path().filename() != kReplacedRecordName &&
        records.count(inBackup) == 0)
      ++unrecorded;
  }
  if (unrecorded > 0) {
    say(backup + ": " + std::to_string(unrecorded) +
        " files of the backup are named in no record of what a run put in place; they are "
        "left there");
    result.left += unrecorded;
  }
  result.finished = true;
  return result;
}

}  // namespace

FilesRestored RestoreFromBackup(const std::string& backup, const std::string& store,
                                const Say& say) {
  std::error_code ec;
  // The backup folder the run told may be given in place of the store's own backup in it.
  const fs::path inside = fs::path(backup) / fs::path(store).lexically_normal().filename();
  const bool mailFile = fs::is_regular_file(store, ec);
  const bool ownInside = fs::is_directory(backup, ec) &&
                         (mailFile ? fs::is_regular_file(inside, ec)
                                   : !fs::exists(fs::path(backup) / kReplacedRecordName, ec) &&
                                         fs::exists(inside / kReplacedRecordName, ec));
  const std::string own = ownInside ? inside.string() : backup;
  if (mailFile) return RestoreMailFile(own, store, say);
  // The store and the stores inside it, each by the backup that has a record.
  std::vector<fs::path> backups;
  if (fs::exists(fs::path(own) / kReplacedRecordName, ec)) backups.push_back(".");
  for (auto it = fs::recursive_directory_iterator(own, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && fs::exists(it->path() / kReplacedRecordName, ec))
      backups.push_back(it->path().lexically_relative(own));
  }
  if (backups.empty()) backups.push_back(".");  // told as having no record
  FilesRestored all;
  all.finished = true;
  for (const fs::path& inside : backups) {
    const std::string storePath = (fs::path(store) / inside).lexically_normal().string();
    const std::unique_ptr<stores::Store> folder = stores::OpenStore(storePath);
    if (!folder || folder->Capabilities().walkedWhole) {
      say(storePath + ": no mail file, Maildir or MH folder");
      all.finished = false;
      continue;
    }
    const FilesRestored one = RestoreFolderStore(
        (fs::path(own) / inside).lexically_normal().string(), storePath, *folder, say);
    all.finished &= one.finished;
    all.restored += one.restored;
    all.already += one.already;
    all.left += one.left;
    all.withoutCopy += one.withoutCopy;
  }
  return all;
}

}  // namespace vantrel::backup
