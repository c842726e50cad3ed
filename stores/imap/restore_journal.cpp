/*
 * Replays a restore's journal into a map in which the last line for a message wins, and appends
 * further steps to it. Load comes first: it also notes whether the file is still in the older
 * format, and Record then rewrites it before the first new line. Record changes the map only after
 * the line is written, so memory does not run ahead of the file.
 */
#include "restore_journal.h"

#include <sstream>

#include "backup_mbox.h"

namespace vantrel::imap {

namespace {

constexpr const char* kOlderFirstLine = "vantrel-imap-restore-journal 1";
// In the order of RestoreStep: the index is cast to the enum and back, so a new step must go into
// both at the same place, and into the loop bound below.
constexpr const char* kStepNames[] = {"appending", "appended", "done"};

bool StepNamed(const std::string& name, RestoreStep& step) {
  for (int s = 0; s < 3; ++s) {
    if (name == kStepNames[s]) {
      step = static_cast<RestoreStep>(s);
      return true;
    }
  }
  return false;
}

stores::JournalLine LineOf(const RestoreEntry& e) {
  return {kStepNames[static_cast<int>(e.step)],
          {std::to_string(e.uidValidity), std::to_string(e.cleanedUid),
           std::to_string(e.restoredUid), e.sha256}};
}

// The digest is assigned last, by a comma expression that yields true. On false the entry may be
// partly filled and must be dropped.
bool EntryOf(const stores::JournalLine& line, RestoreEntry& e) {
  const std::vector<std::string>& f = line.fields;
  return StepNamed(line.step, e.step) && f.size() == 4 &&
         stores::JournalNumber32(f[0], e.uidValidity) &&
         stores::JournalNumber32(f[1], e.cleanedUid) &&
         stores::JournalNumber32(f[2], e.restoredUid) && (e.sha256 = f[3], true);
}

}  // namespace

bool RestoreJournal::Load(std::string& error) {
  stores::JournalContents contents;
  if (!file_.Read(contents, error)) return false;
  if (contents.format == stores::JournalContents::Format::Older)
    return LoadOlder(contents.text, error);
  for (std::size_t i = 0; i < contents.lines.size(); ++i) {
    RestoreEntry e;
    if (!EntryOf(contents.lines[i], e)) {
      error = "the restore journal " + path_ + " is damaged at line " + std::to_string(i + 2);
      return false;
    }
    // Lines are in the order they were written, so a later step replaces an earlier one:
    // "appending" then "done" for one UID leaves Done.
    latest_[{e.uidValidity, e.cleanedUid}] = e;
  }
  return true;
}

// The format before the stores' one: its own first line, blank-separated fields.
bool RestoreJournal::LoadOlder(const std::string& text, std::string& error) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  if (line != kOlderFirstLine) {
    error = "the restore journal " + path_ + " is not one this version of vantrel reads";
    return false;
  }
  // Collects the lines in the current format as they are read. A cut last line is not among them,
  // so the rewrite drops it.
  std::vector<stores::JournalLine> own;
  for (int number = 2; std::getline(in, line); ++number) {
    std::istringstream fields(line);
    RestoreEntry e;
    std::string step;
    fields >> e.uidValidity >> step >> e.cleanedUid >> e.restoredUid >> e.sha256;
    const bool known = StepNamed(step, e.step);
    if (!fields || !known) {
      // A line cut by a crash is the last one; its step did not happen.
      if (in.peek() == EOF) break;
      error = "the restore journal " + path_ + " is damaged at line " + std::to_string(number);
      return false;
    }
    latest_[{e.uidValidity, e.cleanedUid}] = e;
    own.push_back(LineOf(e));
  }
  // Set even when there are no entries: the file still has the older first line, and a current
  // line must not be appended below it.
  older_ = std::move(own);
  return true;
}

bool RestoreJournal::Record(const RestoreEntry& e, std::string& error) {
  if (!MakeParentFolders(path_, error)) return false;
  if (older_) {
    if (!file_.WriteAnew(*older_, error)) return false;
    // Reset only after the rewrite succeeded, so that a failed one is tried again at the next
    // Record.
    older_.reset();
  }
  if (!file_.Append(LineOf(e), true, error)) return false;
  latest_[{e.uidValidity, e.cleanedUid}] = e;
  return true;
}

std::optional<RestoreEntry> RestoreJournal::Of(std::uint32_t uidValidity,
                                               std::uint32_t cleanedUid) const {
  const auto found = latest_.find({uidValidity, cleanedUid});
  if (found == latest_.end()) return std::nullopt;
  return found->second;
}

bool RestoreJournal::Begun(const std::string& sha256) const {
  // The map is keyed by UIDs, not by digest, hence the scan over the entries of every UIDVALIDITY.
  for (const auto& [key, entry] : latest_) {
    if (entry.sha256 == sha256) return true;
  }
  return false;
}

}  // namespace vantrel::imap
