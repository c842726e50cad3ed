// The window's end of a mail file's run: its new file put in the mail file's place, the
// original kept in the backup folder beside it as vantrel-batch --replace keeps it (so that
// vantrel-batch --restore-backup can undo it as well), and Undo, the restore from that backup.
#pragma once

#include <string>

#include "durable_files.h"

namespace vantrel {

// What the window tells after Put in place or Undo.
struct PlacementTold {
  bool done = false;
  std::string caption;
  std::string text;
};

class ResultInPlace {
 public:
  // Before the walk reads the mail file: what it is now, so that a file that changed during
  // the run (mail that arrived) is not replaced by a result without that change.
  void RunBegins(const std::string& mailPath);
  // Whether the end of the run offers to put `newPath` in the place of the mail file: the
  // file the run began with, its own complete new file beside it.
  bool Offered(const std::string& mailPath, const std::string& newPath) const;
  // The end's text about the offer.
  std::string OfferText(const std::string& mailPath) const;
  PlacementTold PutInPlace(const std::string& mailPath, const std::string& newPath);

  // After Put in place, until Undo: the original is in the backup.
  bool CanUndo() const { return !backupPath_.empty(); }
  // The original back from the backup, only where the mail file is still what was put in
  // place (mail that arrived since is kept after it).
  PlacementTold Undo();
  // The originals that a Put in place or vantrel-batch --replace kept in `backup` (a mail
  // file's original, or a Maildir's or MH folder's backup) put back into `store`.
  static PlacementTold RestoreFrom(const std::string& backup, const std::string& store);
  // The mail file that Undo would put the original back into ("" when none).
  const std::string& PlacedPath() const { return placedPath_; }

 private:
  std::string runPath_;
  stores::FileSnapshot original_;
  std::string placedPath_;  // the mail file put in place ...
  std::string backupPath_;  // ... and where its original is
};

}  // namespace vantrel
