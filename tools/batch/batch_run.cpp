#include "batch_run.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "batch_window.h"
#include "decision.h"
#include "decision_plan.h"
#include "processing_run.h"
#include "processing_state.h"
#include "progress_meter.h"
#include "settings_store.h"
#include "text_fields.h"

namespace vantrel::batch {

namespace {

struct Tally {
  std::int64_t attachments = 0;
  std::int64_t kept = 0;
  std::int64_t deleted = 0;
  std::int64_t detached = 0;
  std::int64_t notDetached = 0;
};

void PrintListHeader() {
  std::fputs(
      "message\tdate\tsender\trecipient\tsubject\tname\tmail_kb\tfile_kb\tencoding\t"
      "forwarded\n",
      stdout);
}

void PrintListRow(const ProcessingState& state, const BatchWindow& window) {
  auto field = [&window](Control c) { return TsvField(Windows1252ToUtf8(window.Text(c))); };
  const std::string row =
      std::to_string(state.MailsProcessed) + '\t' + field(Control::TextbDate) + '\t' +
      field(Control::TextbSender) + '\t' + field(Control::TextbRecipient) + '\t' +
      field(Control::TextbSubject) + '\t' + field(Control::TextbFile) + '\t' +
      field(Control::TextbMailSize) + '\t' + field(Control::TextbFileSize) + '\t' +
      (state.IsBase64 ? "base64" : "text") + '\t' + (state.NestingDepth > 0 ? "1" : "0") + '\n';
  std::fputs(row.c_str(), stdout);
}

// What to do at the stop numbered `stop` (from 0).
PlannedDecision Decide(const BatchOptions& options, const AttachmentFilter& filter,
                       const std::vector<PlannedDecision>& planned, std::size_t stop,
                       const ProcessingState& state) {
  PlannedDecision keep;
  if (!filter.Matches(state.AttachmentName, state.MailSizeKB)) return keep;
  switch (options.mode) {
    case BatchMode::Keep:
    case BatchMode::List:
      return keep;
    case BatchMode::Delete:
      return {DecisionChoice::Delete, {}};
    case BatchMode::Detach:
      return {DecisionChoice::Detach, {}};
    case BatchMode::Decisions:
      return stop < planned.size() ? planned[stop] : keep;
  }
  return keep;
}

class DecisionLoop {
 public:
  DecisionLoop(const BatchOptions& options, ProcessingState& state, BatchWindow& window,
               ProgressMeter& meter)
      : options_(options), state_(state), window_(window), meter_(meter) {}

  // Applies `decision` to the attachment on display; false when the engine did not go on.
  bool Apply(const PlannedDecision& decision) {
    if (decision.choice == DecisionChoice::Detach) {
      if (TryDetach(decision)) {
        ++tally.detached;
        return true;
      }
      ++tally.notDetached;
    }
    if (decision.choice == DecisionChoice::Delete) {
      ++tally.deleted;
      return Carry(DecisionChoice::Delete);
    }
    ++tally.kept;
    return Carry(DecisionChoice::Keep);
  }

  Tally tally;

 private:
  // Carries out a choice that needs no file; the engine then stands at a later place.
  bool Carry(DecisionChoice choice) {
    const std::int64_t before = state_.Stream.MailFilePosition();
    SetChoice(state_, choice);
    DoItClicked(state_);
    return !StillAtSameStop(before);
  }

  bool StillAtSameStop(std::int64_t positionBefore) const {
    return state_.State == RunState::Waiting && state_.Stream.MailFilePosition() == positionBefore;
  }

  bool TryDetach(const PlannedDecision& decision) {
    if (decision.path.empty()) {
      if (!EnsureDetachFolder()) return false;
      window_.SaveIntoFolder(options_.detachFolder);
    } else {
      window_.SaveToPath(decision.path);
    }
    const std::int64_t before = state_.Stream.MailFilePosition();
    SetChoice(state_, DecisionChoice::Detach);
    DoItClicked(state_);
    if (!StillAtSameStop(before)) return true;
    // The save was refused or failed; the engine keeps the attachment on display.
    Note(window_.OverwriteRefused() ? window_.LastSavePath() + " already exists"
                                    : "it could not be saved as " + window_.LastSavePath());
    return false;
  }

  bool EnsureDetachFolder() {
    if (folderState_ == FolderState::Unknown) {
      std::error_code ec;
      std::filesystem::create_directories(options_.detachFolder, ec);
      const bool ready = !ec && std::filesystem::is_directory(options_.detachFolder, ec);
      folderState_ = ready ? FolderState::Ready : FolderState::Failed;
      if (!ready) {
        meter_.Finish();
        std::fprintf(stderr, "vantrel-batch: cannot create the folder %s: %s\n",
                     options_.detachFolder.c_str(),
                     ec ? ec.message().c_str() : "a file of that name is in the way");
      }
    }
    if (folderState_ == FolderState::Failed)
      Note("the folder " + options_.detachFolder + " cannot be used");
    return folderState_ == FolderState::Ready;
  }

  void Note(const std::string& why) {
    meter_.Finish();
    std::fprintf(stderr,
                 "vantrel-batch: attachment \"%s\" of message %lld not detached (%s); "
                 "it is kept in the mail\n",
                 Windows1252ToUtf8(state_.AttachmentName).c_str(),
                 static_cast<long long>(state_.MailsProcessed), why.c_str());
  }

  enum class FolderState { Unknown, Ready, Failed };

  const BatchOptions& options_;
  ProcessingState& state_;
  BatchWindow& window_;
  ProgressMeter& meter_;
  FolderState folderState_ = FolderState::Unknown;
};

void PrintSummary(const ProcessingState& state, const Tally& tally, bool listing) {
  std::fprintf(stderr,
               "vantrel-batch: %lld messages, %lld attachments: %lld kept, %lld deleted, "
               "%lld detached\n",
               static_cast<long long>(state.MailsProcessed),
               static_cast<long long>(tally.attachments), static_cast<long long>(tally.kept),
               static_cast<long long>(tally.deleted), static_cast<long long>(tally.detached));
  const auto mailBytes = static_cast<double>(state.MailFileSize);
  if (listing) {
    std::fprintf(stderr, "vantrel-batch: mail file %s (%lld bytes); nothing written\n",
                 HumanBytes(mailBytes).c_str(), static_cast<long long>(state.MailFileSize));
    return;
  }
  const std::int64_t newBytes = state.Stream.NewFileBytes();
  std::fprintf(stderr, "vantrel-batch: mail file %s (%lld bytes), new file %s (%lld bytes): %s\n",
               HumanBytes(mailBytes).c_str(), static_cast<long long>(state.MailFileSize),
               HumanBytes(static_cast<double>(newBytes)).c_str(), static_cast<long long>(newBytes),
               state.NewFilePath.c_str());
  if (tally.notDetached > 0) {
    std::fprintf(stderr, "vantrel-batch: %lld attachments could not be detached and were kept\n",
                 static_cast<long long>(tally.notDetached));
  }
}

}  // namespace

int RunBatch(const BatchOptions& options) {
  std::vector<PlannedDecision> planned;
  if (options.mode == BatchMode::Decisions) {
    std::string error;
    if (!ReadDecisionsFile(options.decisionsFile, planned, error)) {
      std::fprintf(stderr, "vantrel-batch: %s\n", error.c_str());
      return kExitUsage;
    }
  }
  const bool listing = options.mode == BatchMode::List;

  BatchWindow window(options.mailFile);
  NoSettings settings;
  ProcessingState state(window, settings);
  state.DiscardNewFile = listing;
  state.ShowsPreviews = false;
  ProgressMeter meter(!options.quiet);
  window.OnRepaint([&] { meter.Update(state.Stream.MailFilePosition(), state.MailFileSize); });
  window.OnBeforePrint([&] { meter.Finish(); });

  const AttachmentFilter filter(options);
  DecisionLoop loop(options, state, window, meter);
  bool headerPrinted = false;

  StartProcessingRun(state);
  for (std::size_t stop = 0; state.State == RunState::Waiting; ++stop) {
    ++loop.tally.attachments;
    if (listing && filter.Matches(state.AttachmentName, state.MailSizeKB)) {
      if (!headerPrinted) PrintListHeader();
      headerPrinted = true;
      PrintListRow(state, window);
    }
    if (!loop.Apply(Decide(options, filter, planned, stop, state))) {
      meter.Finish();
      std::fprintf(stderr,
                   "vantrel-batch: processing stopped at attachment %zu; the new file %s is "
                   "incomplete. The mail file is unchanged.\n",
                   stop + 1, state.NewFilePath.c_str());
      return kExitNotProcessed;
    }
    meter.Update(state.Stream.MailFilePosition(), state.MailFileSize);
  }
  meter.Finish();
  std::fflush(stdout);

  if (state.Outcome != RunOutcome::Completed) {
    // The engine has said why (through ShowMessage) for every outcome it knows.
    if (state.Outcome == RunOutcome::Running || state.Outcome == RunOutcome::Cancelled)
      std::fprintf(stderr, "vantrel-batch: processing of %s stopped before its end\n",
                   options.mailFile.c_str());
    return kExitNotProcessed;
  }
  if (listing && !headerPrinted) PrintListHeader();
  std::fflush(stdout);
  if (!options.quiet) PrintSummary(state, loop.tally, listing);
  const auto stops = static_cast<std::size_t>(loop.tally.attachments);
  if (planned.size() > stops) {
    std::fprintf(stderr,
                 "vantrel-batch: %zu decisions of %s were not used: the mail file has "
                 "%zu attachments\n",
                 planned.size() - stops, options.decisionsFile.c_str(), stops);
  }
  return loop.tally.notDetached > 0 ? kExitSomeKept : kExitDone;
}

}  // namespace vantrel::batch
