/*
 * Puts a finished new file in the mail file's place and takes that back again. RunBegins must come
 * before the walk, because the snapshot it takes is what PutInPlace hands on for the comparison
 * with the file as it is later. Offered then decides whether the end of the run may propose the
 * exchange. A recorded PutInPlace leaves the two paths that Undo works from, whereas RestoreFrom
 * needs no state and works on the paths it is given.
 */
#include "result_in_place.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "backup_place.h"
#include "processing_run.h"
#include "profile_lock.h"
#include "put_file_in_place.h"
#include "restore_files.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

std::string FolderHolding(const std::string& path) {
  return fs::path(path).parent_path().string();
}

std::string NameOf(const std::string& path) {
  return fs::path(path).filename().string();
}

// Gathers what the restore reports into `said`, each text on a line of its own, so that the
// callers can append it to their message.
backup::FilesRestored Restored(const std::string& backup, const std::string& store,
                               std::string& said) {
  return backup::RestoreFromBackup(backup, store,
                                   [&said](const std::string& text) { said += "\n" + text; });
}

// A Thunderbird that has the store's profile open would write over what is put in place or
// back: the text that says so, or "".
std::string MailProgramHolding(const std::string& store) {
  const std::optional<std::string> profile = backup::ProfileFolderOf(store);
  std::string holder;
  if (!profile || !backup::ProfileInUse(*profile, holder)) return {};
  return "The Thunderbird profile " + *profile + " is in use by " + holder +
         ". Close Thunderbird first, then try again.";
}

}  // namespace

void ResultInPlace::RunBegins(const std::string& mailPath) {
  std::error_code ec;
  // A folder's messages are put in place by their own run, not as one file.
  runPath_ = fs::is_regular_file(mailPath, ec) ? mailPath : std::string();
  original_ = stores::SnapshotOf(runPath_);
}

bool ResultInPlace::Offered(const std::string& mailPath, const std::string& newPath) const {
  std::error_code ec;
  // An earlier run's result opened as the mail file has its new file aside: that pair is
  // not a mail file and its result.
  return !runPath_.empty() && mailPath == runPath_ && original_.size >= 0 && !newPath.empty() &&
         newPath == NewFilePathFor(mailPath) && fs::is_regular_file(newPath, ec) &&
         !fs::is_symlink(newPath, ec);
}

// Names the places by the same functions that PutInPlace and Offered use, so the text and the deed
// agree.
std::string ResultInPlace::OfferText(const std::string& mailPath) const {
  return "Put in place does this for you: " + NameOf(mailPath) + " goes into the backup folder\n" +
         FolderHolding(backup::DefaultBackupPathOf(mailPath)) + "\nand " +
         NameOf(NewFilePathFor(mailPath)) +
         " takes its place. Close your mail program first; Undo puts the original back.";
}

// Checks for a running Thunderbird first, then exchanges the files, and sets the Undo paths last,
// when the backup is known to be recorded.
PlacementTold ResultInPlace::PutInPlace(const std::string& mailPath, const std::string& newPath) {
  PlacementTold told;
  told.caption = "Put in place";
  if (const std::string held = MailProgramHolding(mailPath); !held.empty()) {
    told.text = held + "\n\nNothing was put in place; the new file\n" + newPath +
                "\nis beside the mail file.";
    return told;
  }
  const std::string backupPath = backup::DefaultBackupPathOf(mailPath);
  // The mail path is made absolute before its folder is taken, because the parent of a bare
  // "Inbox" is an empty path.
  const backup::FilePutInPlace put = backup::PutMailFileInPlace(
      mailPath, newPath, original_, backupPath, FolderHolding(fs::absolute(mailPath).string()));
  if (!put.outcome.replaced) {
    told.text = "The new file was not put in place: " + put.outcome.problem +
                ".\n\nThe mail file is unchanged; the new file\n" + newPath + "\nis beside it.";
    return told;
  }
  told.done = true;
  told.text = "The mail file\n" + mailPath + "\nnow holds the result. The original is\n" +
              put.outcome.backupPath;
  if (!put.outcome.indexBackupPath.empty())
    told.text += "\nand its index " + put.outcome.indexBackupPath + " (Thunderbird rebuilds it)";
  told.text += ".";
  // A problem told after a successful exchange is a warning: the result is in place all the same.
  if (!put.outcome.problem.empty()) told.text += "\n\nWarning: " + put.outcome.problem + ".";
  // An unrecorded backup returns with `done` true but before the Undo paths are set for this
  // placement.
  if (!put.unrecorded.empty()) {
    told.text += "\n\nWarning: " + put.unrecorded + "; Undo cannot put this original back.";
    return told;
  }
  told.text += "\n\nUndo puts the original back as long as the mail file stays as it is now.";
  placedPath_ = mailPath;
  backupPath_ = put.outcome.backupPath;
  return told;
}

PlacementTold ResultInPlace::Undo() {
  PlacementTold told;
  told.caption = "Undo";
  if (!CanUndo()) {
    told.text = "There is nothing to undo.";
    return told;
  }
  if (const std::string held = MailProgramHolding(placedPath_); !held.empty()) {
    told.text = held + " Nothing was restored.";
    return told;
  }
  std::string said;
  const backup::FilesRestored restored = Restored(backupPath_, placedPath_, said);
  // An original that was back already counts as done too, so an Undo repeated after a partial one
  // can succeed.
  told.done = restored.finished && (restored.restored > 0 || restored.already > 0);
  if (told.done) {
    told.text = "The original is back in\n" + placedPath_ + ".";
    // Clearing the path makes CanUndo false, so the same Undo is not carried out twice. In the
    // other branches it stays, and Undo may be tried again.
    backupPath_.clear();
  } else if (restored.left > 0) {
    told.text = "The mail file\n" + placedPath_ +
                "\nhas changed since it was put in place, so it is left as it is. The "
                "original stays in\n" +
                backupPath_ + ".";
  } else {
    told.text = "The original could not be put back; it stays in\n" + backupPath_ + ".";
  }
  if (!said.empty()) told.text += "\n" + said;
  return told;
}

PlacementTold ResultInPlace::RestoreFrom(const std::string& backup, const std::string& store) {
  PlacementTold told;
  told.caption = "Restore from a backup";
  if (const std::string held = MailProgramHolding(store); !held.empty()) {
    told.text = held + " Nothing was restored.";
    return told;
  }
  std::string said;
  const backup::FilesRestored r = Restored(backup, store, said);
  // A store can hold many originals, so one left as it is makes this not done: 3 put back and 1
  // left gives false, 3 put back and 1 back already gives true. A restore that found nothing to
  // put back is not done either.
  told.done = r.finished && r.left == 0 && r.restored + r.already > 0;
  told.text = store + ":\n" + std::to_string(r.restored) + " originals put back, " +
              std::to_string(r.already) + " back already, " + std::to_string(r.left) +
              " left as they are (changed since), " + std::to_string(r.withoutCopy) +
              " without their cleaned message in the store." +
              (r.finished ? "" : "\n\nThe restore stopped part-way; restore again to finish it.") +
              "\n" + said;
  return told;
}

}  // namespace vantrel
