/*
 * Walks a folder's messages one after another into a copy, pausing wherever an attachment needs a
 * decision. Start makes the copy and lists the messages; WalkOn then alternates StartMessage and
 * FinishMessage until a message waits or none is left, and Decide resumes it. The object is itself
 * the listener of each message's walk: it renumbers or holds back some events, passes others on,
 * and keeps the message's end in messageEnd_, which tells a finished message from a stop. next_ is
 * the shared cursor and moves on once per message. Cancel, Stop and the destructor put what
 * remains into the copy unwalked.
 */
#include "folder_run.h"

#include <cctype>
#include <utility>

#include "decision.h"
#include "processing_run.h"
#include "store_registry.h"
#include "store_tree.h"

namespace vantrel {

namespace {

std::string Messages(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " message" : " messages");
}

}  // namespace

// walk_ is built on *store_, so store_ has to stay declared before it in the class; the parameter
// is already moved from by then. A store at /mail/box gets the copy /mail/box.new.
FolderRun::FolderRun(std::unique_ptr<stores::FolderStore> store, WalkListener& shown,
                     RunOptions options)
    : store_(std::move(store)),
      walk_(*store_, run::FolderWrite::IntoCopy, store_->Path() + ".new"),
      shown_(shown),
      options_(std::move(options)) {}

// End is not called here, so the listener hears of no run end while this object is being
// destroyed.
FolderRun::~FolderRun() {
  if (!started_ || ended_) return;
  PutTheRestAsTheyAre();
  walk_.FlushCopy();
}

bool FolderRun::Start(std::string& problem) {
  const std::string& copy = walk_.CopyPath();
  std::string reason;
  switch (walk_.MakeCopy(run::CopyMaking::Exclusive, reason)) {
    case run::CopyMade::Made:
      break;
    case run::CopyMade::WasThere:
      problem = "The new folder\n" + copy +
                "\nis there already, from an earlier run.\n\nNothing was written. Remove or "
                "rename that folder first, then open the folder again.";
      return false;
    case run::CopyMade::NotCreated:
      problem = "The new folder\n" + copy + "\ncannot be created.\n\n" + reason +
                "\n\nNothing was written.";
      return false;
    case run::CopyMade::NotFilled:
      problem =
          "The new folder\n" + copy + "\ncannot be made.\n\n" + reason + "\n\nNothing was written.";
      return false;
  }
  // Reached only with the copy made. started_ stays false on the returns above, which keeps the
  // destructor, Cancel and Stop from putting messages into a folder that this run did not make.
  walk_.List();
  subfolders_ = stores::SubfoldersOf(*store_);
  passedOver_ = stores::PassedOverInFolder(store_->Path());
  started_ = true;
  // Told before WalkOn, because walking raises the first message events before Start returns.
  shown_.FilesOpened();
  WalkOn();
  return true;
}

// The result is taken before WalkOn, which may finish this message and replace the state that
// `decide` worked on.
DecisionResult FolderRun::Decide(const std::function<DecisionResult(ProcessingState&)>& decide) {
  const DecisionResult result = decide(State());
  WalkOn();
  return result;
}

void FolderRun::WalkOn() {
  if (!started_ || ended_) return;
  for (;;) {
    // A current message without an end is waiting for a decision. With an end it is finished here,
    // also when it ended while StartMessage was still running, so messages without a stop go by in
    // this loop without recursion.
    if (current_) {
      if (!messageEnd_) return;  // at a stop
      FinishMessage(walk_.Messages()[next_]);
      ++next_;
    }
    if (next_ == walk_.Messages().size()) {
      End(RunOutcome::Completed);
      return;
    }
    StartMessage(next_);
    // StartMessage leaves no current message when the file is gone or trashed; such a message is
    // already dealt with and never reaches FinishMessage, so the cursor moves on here.
    if (!current_) ++next_;
  }
}

void FolderRun::Cancel() {
  if (!started_ || ended_) return;
  PutTheRestAsTheyAre();
  End(RunOutcome::Cancelled);
}

void FolderRun::Stop() {
  if (!started_ || ended_) return;
  if (current_) {
    // Each Keep may run into the next attachment, so decisions are given until the message no
    // longer waits. Attachments decided earlier stay as they were decided.
    current_->Options.ShowsPreviews = false;
    while (current_->State == RunState::Waiting) CarryOut(*current_, DecisionChoice::Keep);
    // Without a reported end the cursor stays on this message, and PutTheRestAsTheyAre drops its
    // new file and puts the original in.
    if (messageEnd_) {
      FinishMessage(walk_.Messages()[next_]);
      ++next_;
    }
  }
  PutTheRestAsTheyAre();
  End(RunOutcome::Cancelled);
}

void FolderRun::SetShowsPreviews(bool on) {
  // options_ serves the messages still to start; the current one has its own copy, which must be
  // changed as well.
  options_.ShowsPreviews = on;
  if (current_) current_->Options.ShowsPreviews = on;
}

run::MessageOrigin FolderRun::Origin() {
  // After the end next_ equals the message count, so the origin is empty. During the run a message
  // "a" in subfolder "cur" is named "cur/a", and one without a subfolder just "a".
  if (next_ >= MessageCount()) return {};
  const stores::StoredMessage& message = walk_.Messages()[next_];
  return run::LocalOrigin(
      stores::StoreKindName(store_->Kind()), store_->Path(), message.path,
      (message.subfolder.empty() ? "" : message.subfolder + "/") + message.name);
}

void FolderRun::StartMessage(std::size_t index) {
  const stores::StoredMessage& message = walk_.Messages()[index];
  if (stores::MessageGone(message)) {
    ++counts_.left;
    return;
  }
  if (message.trashed) {
    ++counts_.trashed;
    PutAsItWas(message);
    return;
  }
  // Taken before the walk, so that FinishMessage can compare the result with the file as it was at
  // the start.
  original_ = stores::SnapshotOf(message.path);
  numberedBefore_ = walk_.NumberedBefore(index);
  // What the last message left is cleared before StartProcessingRun, whose events already write to
  // these fields.
  messageEnd_.reset();
  removed_ = 0;
  heldNotice_.reset();
  current_ = std::make_unique<ProcessingState>(*this);
  RunOptions& options = current_->Options;
  // The front end's options are copied first; the other way round they would overwrite those set
  // for this message.
  options = options_;
  run::FolderWalk::SetMessageOptions(options, message.identity, walk_.ScratchPath());
  StartProcessingRun(*current_, message.path);
}

void FolderRun::FinishMessage(const stores::StoredMessage& message) {
  // This refers into current_, so everything needed later is copied out before the reset below.
  const ProcessingState& walked = *current_;
  const bool completed = messageEnd_ == RunOutcome::Completed;
  const bool empty = messageEnd_ == RunOutcome::FormatError;
  const std::string newFile = walked.NewFilePath;
  const bool changed = run::FolderWalk::Changed(removed_, walked.Stream.NewFileBytes(), original_);
  ++counts_.walked;
  counts_.signedWithNamedParts += walked.SignedMessagesWithNamedParts;
  current_.reset();  // closes both files

  std::string problem;
  if (!completed) {
    run::FolderWalk::DropNewFile(newFile);
    if (stores::MessageGone(message)) {
      ++counts_.left;
      return;
    }
    // The reason from a held notice comes first; the empty file text stands in only when there is
    // none.
    problem = heldNotice_ ? heldNotice_->reason : "";
    if (problem.empty() && empty) problem = "Its file is empty.";
  } else {
    std::int64_t bytesAfter = 0;
    switch (walk_.PutWalked(message, newFile, changed, bytesAfter, problem)) {
      case run::CopyPut::InCopy:
        return;
      case run::CopyPut::Left:
        ++counts_.left;
        return;
      // A walked message that could not be put into the copy goes on below: its original is tried
      // instead, and it counts as failed.
      case run::CopyPut::NotInCopy:
        break;
    }
  }
  PutAsItWas(message);
  TellFailure(message, problem);
}

void FolderRun::PutAsItWas(const stores::StoredMessage& message) {
  std::string problem;
  const run::CopyPut put = walk_.PutAsItWas(message, problem);
  if (put == run::CopyPut::Left) ++counts_.left;
  // The count goes up for each message missing from the copy, but only the first adds its problem:
  // three failures give one warning and a count of 3. A count above zero makes ResultText call the
  // copy incomplete.
  if (put == run::CopyPut::NotInCopy && counts_.notInCopy++ == 0) warnings_.push_back(problem);
}

// The first failure is shown as it happens; the end of the run counts them all.
void FolderRun::TellFailure(const stores::StoredMessage& message, const std::string& reason) {
  if (counts_.failed++ > 0) return;
  // A message can fail without a held notice, for instance when its walked file could not be put
  // into the copy; then the general kind and caption are used.
  const NoticeKind kind = heldNotice_ ? heldNotice_->kind : NoticeKind::ProcessingStopped;
  const std::string caption = heldNotice_ ? heldNotice_->caption : "Processing stopped";
  shown_.Noticed({kind, caption,
                  "The message\n" + message.path + "\ncould not be processed." +
                      (reason.empty() ? "" : "\n\n" + reason) +
                      "\n\nThe new folder holds it as it was, and the run goes on with the next "
                      "message; its end tells how many could not be processed.",
                  reason});
}

// The path is copied before the state goes, and the new file is dropped only after that. next_
// still points at the message on display, so the loop starts by putting its original in.
// Afterwards next_ equals the message count.
void FolderRun::PutTheRestAsTheyAre() {
  if (current_) {
    const std::string scratch = current_->NewFilePath;
    current_.reset();
    run::FolderWalk::DropNewFile(scratch);
  }
  for (; next_ < walk_.Messages().size(); ++next_) PutAsItWas(walk_.Messages()[next_]);
}

void FolderRun::End(RunOutcome outcome) {
  // Flushing comes first so that its problems are in warnings_ when the listener asks for the
  // result text.
  for (std::string& problem : walk_.FlushCopy()) warnings_.push_back(std::move(problem));
  // Set before the listener is told, so that a call to Cancel, Stop or Decide from there walks
  // nothing more. With no current message left, State() now gives finished_.
  ended_ = true;
  finished_.State = RunState::Ended;
  finished_.Outcome = outcome;
  finished_.MailsProcessed = counts_.walked;
  shown_.RunEnded({outcome, counts_.walked, counts_.signedWithNamedParts});
}

std::string FolderRun::ResultText() const {
  std::string text = "The new folder\n" + walk_.CopyPath();
  // Messages a mail program moved or deleted meanwhile are not in the copy.
  const std::string which = counts_.left > 0 ? "the messages" : "every message";
  // An incomplete copy outweighs the subfolders: the advice on putting the copy in place is then
  // left out altogether.
  if (counts_.notInCopy > 0) {
    text += "\nis incomplete: " + Messages(counts_.notInCopy) +
            " could not be put into it. Do not use it in place of the folder.";
  } else if (!subfolders_.empty()) {
    std::string names;
    // At most five names are listed: seven subfolders give five names and ", ...".
    for (std::size_t i = 0; i < subfolders_.size() && i < 5; ++i)
      names += (i == 0 ? "" : ", ") + subfolders_[i];
    if (subfolders_.size() > 5) names += ", ...";
    text += "\nholds " + which +
            " of the folder itself, the changed ones written anew, but not its subfolders (" +
            names +
            "), which the window does not process.\n\nTo use it, look at it with your mail "
            "program, move the subfolders into it, then put it in the place of the folder "
            "yourself.";
  } else {
    text += "\nholds " + which +
            " of the folder, the changed ones written anew."
            "\n\nTo use it, look at it with your mail program, then put it in the place of the "
            "folder yourself.";
  }
  if (counts_.failed > 0)
    text += "\n\n" + Messages(counts_.failed) + " could not be processed and " +
            (counts_.failed == 1 ? "is" : "are") + " in it as before.";
  if (counts_.left > 0)
    text += "\n\n" + Messages(counts_.left) + (counts_.left == 1 ? " was" : " were") +
            " moved or deleted by a mail program during the run and " +
            (counts_.left == 1 ? "is" : "are") + " not in it; " +
            (counts_.left == 1 ? "it is" : "they are") + " left for the next run.";
  if (counts_.trashed > 0)
    text += "\n\n" + Messages(counts_.trashed) + " flagged as trashed " +
            (counts_.trashed == 1 ? "is" : "are") + " in it as before.";
  if (!passedOver_.empty()) text += "\n\nThe folder is " + passedOver_ + ".";
  // Links, FIFOs and devices where messages would be: never followed, never read.
  const std::vector<std::string>& notMessages = store_->NotMessages();
  if (!notMessages.empty()) {
    text += "\n\nPassed over, not in it:";
    // Five entries again, but here the rest is counted: eight give five lines and "and 3 more".
    for (std::size_t i = 0; i < notMessages.size() && i < 5; ++i) text += "\n" + notMessages[i];
    if (notMessages.size() > 5) text += "\nand " + std::to_string(notMessages.size() - 5) + " more";
  }
  for (const std::string& warning : warnings_) text += "\n\nWarning: " + warning;
  return text + "\n\nIf you do not do anything the current mail folder remains active.";
}

std::optional<std::string> FolderRun::SyncNoticeText() const {
  const std::optional<stores::MaildirSync> sync = store_->KeptInSyncBy();
  if (!sync) return std::nullopt;
  std::string before = stores::SyncBeforePlacingText("the new folder");
  // The text opens a sentence here. toupper is undefined for negative values other than EOF, which
  // a plain char can hold, hence the cast to unsigned char.
  before[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(before[0])));
  return "The folder\n" + store_->Path() + "\nis kept in step with an IMAP server by " +
         stores::SyncToolWithSigns(*sync) + ".\n\nThe new folder\n" + walk_.CopyPath() +
         "\nwill hold its sync state, and the changed messages under new names. Once you put "
         "it in the place of the folder, " +
         stores::NextSyncText(false) +
         ": only the folder you put aside, outside the folders the tool syncs, then holds the "
         "originals.\n\n" +
         before + ".";
}

std::string FolderRun::CancelQuestion() const {
  return "What was done so far is kept, and the rest of this message and the messages not "
         "processed yet go into the new folder\n" +
         walk_.CopyPath() + "\nas they are, so that it holds every message.\n\nCancel anyway?";
}

void FolderRun::MessageBegins(const MessageFound& message) {
  MessageFound numbered = message;
  // Numbered through the folder, as the same messages held in one mail file would be.
  if (numbered.number > 0) numbered.number += numberedBefore_;
  shown_.MessageBegins(numbered);
}

void FolderRun::AttachmentOffered(const AttachmentFound& attachment) {
  AttachmentFound numbered = attachment;
  numbered.message += numberedBefore_;
  shown_.AttachmentOffered(numbered);
}

void FolderRun::AttachmentDecided(const AttachmentDecision& decision) {
  // Any choice but Keep counts as a change; FinishMessage hands the count to FolderWalk::Changed.
  if (decision.choice != DecisionChoice::Keep) ++removed_;
  shown_.AttachmentDecided(decision);
}

void FolderRun::Noticed(const Notice& notice) {
  // What stops a message's walk is told once the message is in the copy as it was.
  if (IsWarning(notice.kind)) {
    shown_.Noticed(notice);
  } else {
    // A later notice replaces an earlier one. FinishMessage takes its reason from here and
    // TellFailure its kind and caption; StartMessage clears it for the next message.
    heldNotice_ = notice;
  }
}

}  // namespace vantrel
