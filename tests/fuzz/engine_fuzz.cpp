// Fuzz target of the whole engine: a mail file's bytes, then one decision byte per stop,
// then a flags byte and the number of decision bytes as the input's last byte. The engine
// runs from the chosen mail file (an mbox file, or with a flag a file of one message) to the
// end of the run, and is held to
//  - the mail file never changes; the run ends once, completed for a finished run, and in
//    time (libFuzzer's -timeout);
//  - with Keep for every stop the new file is the mail file byte for byte (exactly, for mail
//    files that cannot mark a message expunged and files of one message; otherwise with some
//    lines left out);
//  - with removals, the new file less its removed-attachments parts is the Keep run's new
//    file with some lines left out, no more than the removed parts can account for, and
//    every removed attachment is listed;
//  - a detached file holds the bytes decoded for the preview, within the size shown;
//  - Keep and Delete always go on; a save without a file or a failed one leaves the attachment
//    on display.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "decision.h"
#include "fuzz_check.h"
#include "fuzz_listener.h"
#include "mail_model.h"
#include "processing_run.h"
#include "processing_state.h"
#include "walk_run.h"

namespace vantrel::fuzz {
namespace {

namespace fs = std::filesystem;

// Decision bytes.
constexpr std::uint8_t kCancelYes = 255;
constexpr std::uint8_t kCancelNo = 254;
enum class Action { Detach, Delete, Keep, DetachCancelled, DetachFails };

Action ActionOf(std::uint8_t decision) {
  switch (decision % 8) {
    case 0:
    case 1:
      return Action::Detach;
    case 2:
      return Action::Delete;
    case 6:
      return Action::DetachCancelled;
    case 7:
      return Action::DetachFails;
    default:
      return Action::Keep;
  }
}

// Flags byte: bit 0 holds decoded attachments of more than 64 bytes out of memory; bit 1
// walks the mail file as one message (a Maildir or MH file).
constexpr std::uint8_t kFlagSmallMemory = 1;
constexpr std::uint8_t kFlagOneMessage = 2;

// One folder per process, named by its process id: libFuzzer ends its processes without
// running destructors, so each start removes the folders of processes that are gone.
class Scratch {
 public:
  Scratch() {
    std::error_code error;
    const fs::path parent =
        fs::exists("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    RemoveFoldersOfEndedProcesses(parent);
    root_ = parent / (kPrefix + std::to_string(getpid()));
    fs::remove_all(root_, error);
    Check(fs::create_directory(root_, error), "scratch folder created");
  }
  ~Scratch() {
    std::error_code error;
    fs::remove_all(root_, error);
  }
  std::string Mail() const { return (root_ / "Inbox.mbox").string(); }
  std::string NewFile() const { return (root_ / "Inbox.new").string(); }
  std::string SaveFolder() const { return (root_ / "saved").string() + "/"; }
  void Clear() const {
    std::error_code error;
    fs::remove(NewFile(), error);
    fs::remove_all(SaveFolder(), error);
    fs::create_directory(SaveFolder(), error);
  }

 private:
  static void RemoveFoldersOfEndedProcesses(const fs::path& parent) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(parent, error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(kPrefix, 0) != 0) continue;
      const long pid = std::strtol(name.c_str() + kPrefix.size(), nullptr, 10);
      if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
        fs::remove_all(entry.path(), error);
      }
    }
  }

  static inline const std::string kPrefix = "vantrel-fuzz-";
  fs::path root_;
};

const Scratch& TheScratch() {
  static const Scratch scratch;
  return scratch;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Check(out.good(), "mail file written");
}

std::int64_t ShownKB(const std::string& text) {
  return std::strtoll(text.c_str(), nullptr, 10);
}

struct RunResult {
  std::string newFile;
  RunOutcome outcome = RunOutcome::Running;
  int endMessages = 0;
  bool cancelled = false;
  std::vector<std::string> expectedListing;  // one line per removal, without line end
  std::int64_t removableBytes = 0;           // what the removals may take out of the new file
};

// Carries out one decision at the current stop; false when the run was cancelled.
bool Decide(ProcessingState& state, const FuzzListener& listener, std::uint8_t decision,
            std::size_t serial, RunResult& result) {
  const Scratch& scratch = TheScratch();
  if (decision == kCancelNo) return true;  // asked, and not confirmed: nothing happens
  if (decision == kCancelYes) {
    CancelRun(state);
    Check(state.State != RunState::Waiting, "a confirmed Cancel ends the run");
    result.cancelled = true;
    return false;
  }

  const AttachmentFound& offered = listener.attachment;
  const std::string name = offered.name;
  const std::string fileKB = std::to_string(offered.fileSizeKB);
  const std::int64_t mailKB = offered.mailSizeKB;
  const bool base64 = offered.encoding == BodyEncoding::Base64;
  // A text body's size on disk is shown as its size in the mail, which counts no CR.
  const bool decodedSizeShown = offered.encoding != BodyEncoding::AsItStands;
  const std::vector<std::uint8_t> decoded = state.Attachment.DecodedData;
  const std::int64_t partHeader = static_cast<std::int64_t>(state.PartHeaderBuffer.size());
  const std::int64_t position = state.Stream.MailFilePosition();

  const Action action = ActionOf(decision);
  const std::string savePath = scratch.SaveFolder() + std::to_string(serial) + ".bin";
  const std::string failingPath = scratch.SaveFolder() + "no-such-folder/x.bin";
  DetachOutcome outcome;
  switch (action) {
    case Action::Detach:
      outcome = DetachTo(state, savePath, Overwrite::No);
      break;
    case Action::DetachCancelled:
      outcome = DetachTo(state, "", Overwrite::No);
      break;
    case Action::DetachFails:
      outcome = DetachTo(state, failingPath, Overwrite::No);
      break;
    case Action::Delete:
      outcome.result = CarryOut(state, DecisionChoice::Delete);
      break;
    case Action::Keep:
      outcome.result = CarryOut(state, DecisionChoice::Keep);
      break;
  }
  const bool decided = outcome.result == DecisionResult::CarriedOut;
  Check(decided || state.Stream.MailFilePosition() == position,
        "an attachment left on display is where it was");
  const bool told = outcome.refusal != DetachRefusal::None;

  switch (action) {
    case Action::Keep:
    case Action::Delete:
      Check(decided, "Keep and Delete always go on");
      break;
    case Action::DetachCancelled:
      Check(!decided && told,
            "a save without a file is refused and leaves the attachment on display");
      break;
    case Action::DetachFails: {
      std::error_code error;
      Check(!decided && told && !fs::exists(failingPath, error),
            "a failed save is refused, leaves no file and leaves the attachment on display");
      break;
    }
    case Action::Detach:
      if (!decided) {
        Check(told, "an attachment that cannot be saved is refused with the reason");
        break;
      }
      {
        // The window shows an estimate from the body's length, never less than the file.
        const std::string saved = ReadAll(savePath);
        Check(!decodedSizeShown ||
                  static_cast<std::int64_t>(saved.size() / 1000 + 1) <= ShownKB(fileKB),
              "the detached file is no larger than the window showed",
              "shown " + fileKB + ", saved " + std::to_string(saved.size()) + " bytes");
        // Bytes decoded for a preview are the bytes saved.
        if (base64 && !decoded.empty()) {
          Check(saved == std::string(decoded.begin(), decoded.end()),
                "the detached file holds the decoded bytes");
        }
      }
      break;
  }

  if (decided && (action == Action::Detach || action == Action::Delete)) {
    // The file's name follows the folder where it is not the attachment's.
    const std::string file = FileNameOf(savePath);
    const std::string how = action == Action::Delete
                                ? "deleted"
                                : "saved in: " + scratch.SaveFolder() +
                                      (file == name ? "" : " as \"" + file + "\"") +
                                      " and removed from mail";
    result.expectedListing.push_back("Attachment \"" + name + "\" was " + how);
    // The part's header block, its body (the window shows its size in the mail as
    // bytes / 1000 + 1) and a delimiter line, each LF of them grown into CR LF at worst.
    result.removableBytes += 2 * (partHeader + mailKB * 1000 + 1004);
  }
  return true;
}

RunResult RunEngine(std::string_view mail, std::span<const std::uint8_t> decisions,
                    std::uint8_t flags) {
  const Scratch& scratch = TheScratch();
  scratch.Clear();
  WriteAll(scratch.Mail(), mail);

  RunResult result;
  FuzzListener listener;
  {
    ProcessingState state(listener);
    if (flags & kFlagSmallMemory) state.Options.MaxDecodedBytes = 64;
    if (flags & kFlagOneMessage) state.Options.OneMessageFile = true;
    StartProcessingRun(state, scratch.Mail());

    // Every stop consumes at least one line of the mail file.
    std::size_t limit = decisions.size() + 2 + mail.size() / 1000;
    for (char c : mail) limit += (c == '\n' || c == '\r') ? 1 : 0;
    std::size_t next = 0;
    for (std::size_t serial = 0; state.State == RunState::Waiting; ++serial) {
      Check(serial <= limit, "fewer stops than lines of the mail file");
      const std::uint8_t decision = next < decisions.size() ? decisions[next++] : 3;  // Keep
      if (!Decide(state, listener, decision, serial, result)) break;
    }
    result.outcome = state.Outcome;
  }
  result.endMessages = listener.completedEnds;
  Check(listener.ends == 1, "every run ends once");
  result.newFile = ReadAll(scratch.NewFile());
  Check(ReadAll(scratch.Mail()) == mail, "the mail file is never changed");
  return result;
}

std::int64_t TotalSize(const std::vector<std::string_view>& lines) {
  std::int64_t total = 0;
  for (std::string_view line : lines) total += static_cast<std::int64_t>(line.size());
  return total;
}

void CheckKeepRun(std::string_view mail, const RunResult& run, std::uint8_t flags) {
  const bool oneMessage = (flags & kFlagOneMessage) != 0;
  if (run.outcome == RunOutcome::FormatError) {
    Check(!oneMessage, "a file of one message needs no format");
    Check(run.newFile.empty(), "the new file stays empty after the format error");
    return;
  }
  if (oneMessage || !MayHoldExpungedMark(mail)) {
    Check(run.newFile == mail, "with Keep for every stop the new file is the mail file",
          FirstDifference(run.newFile, mail));
  } else {
    Check(IsLineSubsequence(MailLines(run.newFile), MailLines(mail)),
          "with Keep for every stop the new file holds lines of the mail file, in order");
  }
}

}  // namespace
}  // namespace vantrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantrel;
  using namespace vantrel::fuzz;
  if (size == 0) return 0;
  std::size_t decisionCount = 0;
  std::uint8_t flags = 0;
  std::size_t mailSize = size;
  if (size >= 2) {
    decisionCount = std::min<std::size_t>(data[size - 1], size - 2);
    flags = data[size - 2];
    mailSize = size - 2 - decisionCount;
  }
  if (mailSize == 0) return 0;
  const std::string mail(reinterpret_cast<const char*>(data), mailSize);
  const std::span<const std::uint8_t> decisions(data + mailSize, decisionCount);

  const RunResult run = RunEngine(mail, decisions, flags);
  Check(run.endMessages <= 1, "\"End of process\" at most once");
  Check(run.outcome == RunOutcome::Completed || run.outcome == RunOutcome::FormatError ||
            run.outcome == RunOutcome::Cancelled,
        "the run completes, fails the format check or is cancelled");
  Check((run.endMessages == 1) == (run.outcome == RunOutcome::Completed),
        "\"End of process\" exactly when the run completed");
  Check(run.cancelled == (run.outcome == RunOutcome::Cancelled), "cancelled only on Yes");

  if (run.expectedListing.empty() && !run.cancelled) {
    CheckKeepRun(mail, run, flags);
    return 0;
  }

  const RunResult keep = RunEngine(mail, {}, flags);
  CheckKeepRun(mail, keep, flags);
  const ListingParts parts = SplitListingParts(run.newFile);
  std::vector<std::string_view> kept = MailLines(keep.newFile);
  bool inOrder = IsLineSubsequence(parts.otherLines, kept);
  std::string endedLastLine;
  for (const char* lineEnd : {"\r\n", "\n"}) {
    if (inOrder || kept.empty() || kept.back().ends_with("\n")) break;
    // A last line without line end gains one when a listing has to follow it.
    endedLastLine = std::string(kept.back()) + lineEnd;
    std::vector<std::string_view> ended = kept;
    ended.back() = endedLastLine;
    inOrder = IsLineSubsequence(parts.otherLines, ended);
    if (inOrder) kept = ended;
  }
  Check(inOrder,
        "besides the listings, the new file holds lines of the Keep run's new file, in order");
  if (run.cancelled) return 0;

  // Each multipart lists its own removals before its end, so a multipart's listing can
  // follow that of one inside it that was decided later: the order is not the decisions'.
  std::vector<std::string> expected = run.expectedListing;
  std::vector<std::string> listed = parts.listingLines;
  std::sort(expected.begin(), expected.end());
  std::sort(listed.begin(), listed.end());
  Check(std::includes(listed.begin(), listed.end(), expected.begin(), expected.end()),
        "every removed attachment is listed");
  Check(TotalSize(kept) - TotalSize(parts.otherLines) <= run.removableBytes,
        "nothing is lost beyond the removed attachments");
  return 0;
}
