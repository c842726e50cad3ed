/*
 * Keeps the steps of a folder's rewrite in an append-only file and in two maps keyed by
 * UIDVALIDITY and original UID: the latest entry, and the latest one with a digest. Load replays
 * the earlier journals and then its own, turning both older formats into the same entries. Record
 * brings an older file of its own into the current format, appends the line and only then updates
 * the maps. IdentityOf derives the text that recognises a message once its UID no longer holds.
 */
#include "rewrite_journal.h"

#include <algorithm>
#include <sstream>

#include "ascii_text.h"
#include "backup_mbox.h"
#include "header_fields.h"
#include "replaces_field.h"

namespace vantrel::imap {

namespace {

// In the order of JournalStep, since the index is cast to the enum and back; a new step also needs
// the loop bound in StepNamed raised.
constexpr const char* kStepNames[] = {"backed-up", "appended", "deleted", "done"};
constexpr const char* kOlderJournalName = "vantrel-imap-journal";
constexpr int kOlderJournalVersion = 2;

// A list as one field: its items joined by line ends.
std::string Joined(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) joined += (joined.empty() ? "" : "\n") + item;
  return joined;
}

std::vector<std::string> Split(const std::string& joined) {
  std::vector<std::string> items;
  // An empty text is an empty list, not a list of one empty item.
  if (joined.empty()) return items;
  std::size_t start = 0;
  while (start <= joined.size()) {
    // The last item has no line end after it, so a failed search is cut to the text's length. For
    // "a\nb" the ends are 1 and 3, giving "a" and "b"; start then becomes 4, past the size of 3,
    // and the loop stops.
    const std::size_t end = std::min(joined.find('\n', start), joined.size());
    items.push_back(joined.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

bool StepNamed(const std::string& name, JournalStep& step) {
  for (int s = 0; s < 4; ++s) {
    if (name == kStepNames[s]) {
      step = static_cast<JournalStep>(s);
      return true;
    }
  }
  return false;
}

stores::JournalLine LineOf(const JournalEntry& e) {
  return {kStepNames[static_cast<int>(e.step)],
          {std::to_string(e.uidValidity), std::to_string(e.originalUid),
           std::to_string(e.originalSize), std::to_string(e.newSize), std::to_string(e.newUid),
           e.sha256, Joined(e.flags), e.internalDate, Joined(e.labels), e.identity}};
}

// False for a line of another shape; `known` false for an unknown step.
bool EntryOf(const stores::JournalLine& line, JournalEntry& e, bool& known) {
  // Settled before the fields are checked, so that the caller can tell an unknown step from a
  // damaged line even when both apply.
  known = StepNamed(line.step, e.step);
  const std::vector<std::string>& f = line.fields;
  // The count and order of the fields mirror LineOf; the two must change together.
  if (f.size() != 10) return false;
  if (!stores::JournalNumber32(f[0], e.uidValidity) ||
      !stores::JournalNumber32(f[1], e.originalUid) ||
      !stores::JournalNumber32(f[2], e.originalSize) || !stores::JournalNumber32(f[3], e.newSize) ||
      !stores::JournalNumber32(f[4], e.newUid))
    return false;
  e.sha256 = f[5];
  e.flags = Split(f[6]);
  e.internalDate = f[7];
  e.labels = Split(f[8]);
  e.identity = f[9];
  return true;
}

// The second format's tokens: encoded, "-" for none.
bool ReadOlderTokens(const std::string& sha, const std::string& flags, const std::string& date,
                     const std::string& labels, JournalEntry& e) {
  const std::optional<std::string> decodedDate = stores::PercentDecodedToken(date);
  const std::optional<std::string> decodedFlags = stores::JournalTokenText(flags);
  const std::optional<std::string> decodedLabels = stores::JournalTokenText(labels);
  // A token that does not decode rejects the line before anything is stored in the entry.
  if (!decodedDate || !decodedFlags || !decodedLabels) return false;
  e.sha256 = sha == "-" ? std::string() : sha;
  e.internalDate = *decodedDate == "-" ? std::string() : *decodedDate;
  e.flags = Split(*decodedFlags);
  e.labels = Split(*decodedLabels);
  return true;
}

}  // namespace

bool RewriteJournal::Load(const std::vector<std::string>& earlier, std::string& error) {
  for (const std::string& path : earlier) {
    // Its own path may be listed among the earlier ones; it is skipped here so that it is read
    // once, and last. For a message found in several journals, the entry from its own journal then
    // wins.
    if (path != path_ && !LoadOne(path, error)) return false;
  }
  return LoadOne(path_, error);
}

void RewriteJournal::Remember(const JournalEntry& e) {
  latest_[{e.uidValidity, e.originalUid}] = e;
  // An entry without a digest moves the step on but must not wipe out the description. After
  // "backed-up" with a digest and "done" without one, latest_ says Done while described_ still
  // holds the backed-up entry with its flags and date.
  if (!e.sha256.empty()) described_[{e.uidValidity, e.originalUid}] = e;
}

bool RewriteJournal::LoadOne(const std::string& path, std::string& error) {
  stores::JournalContents contents;
  if (!stores::JournalFile(path, "imap-rewrite").Read(contents, error)) return false;
  if (contents.format == stores::JournalContents::Format::Older)
    return LoadOlder(path, contents.text, error);
  for (std::size_t i = 0; i < contents.lines.size(); ++i) {
    JournalEntry e;
    bool known = false;
    const bool shaped = EntryOf(contents.lines[i], e, known);
    const std::string where = " at line " + std::to_string(i + 2);
    // Asked before the shape, because a line with an unknown step may also have another number of
    // fields, and the step is the more telling message.
    if (!known) {
      error = "the journal " + path + " has an unknown step" + where;
      return false;
    }
    if (!shaped) {
      error = "the journal " + path + " is damaged" + where;
      return false;
    }
    Remember(e);
  }
  return true;
}

// The two formats before the stores' one: blank-separated fields, the identity the rest of
// the line.
bool RewriteJournal::LoadOlder(const std::string& path, const std::string& text,
                               std::string& error) {
  std::istringstream in(text);
  std::string line;
  int version = 1;
  // An entry begins with the number of its UIDVALIDITY, so a leading 'v' can only be a first line
  // that names the format. Without it the text is read as version 1, from its very first line.
  if (in.peek() == 'v') {
    std::getline(in, line);
    std::istringstream head(line);
    std::string name;
    head >> name >> version;
    // The stream fails when the version is missing or not a number, which counts as damage just
    // like a wrong name.
    if (name != kOlderJournalName || !head) {
      error = "the journal " + path + " is damaged at line 1";
      return false;
    }
    if (version > kOlderJournalVersion) {
      error = "the journal " + path + " was written by a newer version of vantrel (format " +
              std::to_string(version) + ")";
      return false;
    }
  }
  std::vector<stores::JournalLine> own;
  for (int number = version == 1 ? 1 : 2; std::getline(in, line); ++number) {
    std::istringstream fields(line);
    JournalEntry e;
    std::string step;
    fields >> e.uidValidity >> step >> e.originalUid >> e.originalSize >> e.newSize >> e.newUid;
    std::string sha, flags, date, labels;
    if (version >= 2) fields >> sha >> flags >> date >> labels;
    // Tested before the identity is read, so a line that ends after its fixed fields is accepted
    // with an empty identity.
    if (!fields) {
      // A line cut by a crash is the last one; its step did not happen.
      if (in.peek() == EOF) break;
      error = "the journal " + path + " is damaged at line " + std::to_string(number);
      return false;
    }
    // The identity is stored unencoded and may contain blanks, as a Date value does, so it takes
    // the rest of the line instead of one blank-separated field.
    std::getline(fields >> std::ws, e.identity);
    bool known = StepNamed(step, e.step);
    if (version >= 2 && known) known = ReadOlderTokens(sha, flags, date, labels, e);
    if (!known) {
      error = "the journal " + path + " has an unknown step at line " + std::to_string(number);
      return false;
    }
    Remember(e);
    own.push_back(LineOf(e));
  }
  // Only its own journal is converted later. Those of an older place are read into the maps and
  // left as they are, since Record writes to path_ alone.
  if (path == path_) older_ = std::move(own);
  return true;
}

// A false return leaves the maps as they were, so the step must not be taken as recorded.
// `durable` governs only the appended line, not the rewrite of an older journal.
bool RewriteJournal::Record(const JournalEntry& e, bool durable, std::string& error) {
  if (!MakeParentFolders(path_, error)) return false;
  if (older_) {
    if (!file_.WriteAnew(*older_, error)) return false;
    older_.reset();
  }
  if (!file_.Append(LineOf(e), durable, error)) return false;
  Remember(e);
  return true;
}

// The entries come in ascending order of UIDVALIDITY, then of original UID, and may span several
// UIDVALIDITY values; a UID must be used only with the one in its own entry.
std::vector<JournalEntry> RewriteJournal::Unfinished() const {
  std::vector<JournalEntry> out;
  for (const auto& [key, entry] : latest_) {
    if (entry.step != JournalStep::Done) out.push_back(entry);
  }
  return out;
}

// The step in such an entry can lag behind the one in latest_, so it does not tell whether the
// message is finished.
std::vector<JournalEntry> RewriteJournal::LatestDescribed() const {
  std::vector<JournalEntry> out;
  for (const auto& [key, entry] : described_) out.push_back(entry);
  return out;
}

namespace {

// The first `name` field's value, unfolded, without the blanks at its ends; "" when none.
std::string HeaderValue(std::string_view message, std::string_view name) {
  const std::size_t crlfEnd = message.find("\r\n\r\n");
  const std::size_t lfEnd = message.find("\n\n");
  // The header ends at whichever empty line comes first. Both searches are needed, as "\r\n\r\n"
  // does not contain "\n\n"; when neither is found, the whole text is taken as header.
  const std::string_view header = message.substr(0, std::min(crlfEnd, lfEnd));
  std::string value;
  bool found = false;
  ForEachHeaderField(header, [&](std::string_view field) {
    const std::size_t colon = field.find(':');
    if (found || colon == std::string_view::npos ||
        AsciiLowerCopy(field.substr(0, colon)) != AsciiLowerCopy(name))
      return;
    // Set even for an empty value, so that a second field of the same name is not taken in its
    // place.
    found = true;
    for (char c : FieldBody(field)) {
      // Dropping only the line ends unfolds the value: the blank that starts a continuation line
      // stays, so "a\r\n b" becomes "a b".
      if (c != '\r' && c != '\n') value += c;
    }
  });
  const std::size_t first = value.find_first_not_of(" \t");
  const std::size_t last = value.find_last_not_of(" \t");
  // A value of blanks alone has no first character to keep and becomes "", which makes IdentityOf
  // go on to the next name.
  return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

}  // namespace

std::string IdentityOf(std::string_view message) {
  // A Date field is close to unique among messages of one size; it stands in for a missing
  // Message-ID.
  for (const char* name : {"Message-ID", "Date"}) {
    const std::string value = HeaderValue(message, name);
    if (!value.empty()) return std::string(name) + ":" + value;
  }
  return {};
}

}  // namespace vantrel::imap
