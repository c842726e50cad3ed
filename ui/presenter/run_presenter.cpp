/*
 * Leads the window through one run after another: StartRun gets a path, settles what to do about
 * an earlier result and starts a mail file or folder run. The walk then calls back here to fill
 * the window, and stops at an attachment until a click, or a step of the rule for the rest,
 * decides it. Deciding lets the walk go on at once, so the callbacks for the next stop, or
 * RunEnded, come before the decision returns. Work that must wait until such a call is over, or
 * that should let the window repaint, goes through window_.Later. run_ is replaced for each new
 * run, so references into it last no longer than that.
 */
#include "run_presenter.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "attachment_filter.h"
#include "batch_child.h"
#include "free_path.h"
#include "manifest.h"
#include "message_count.h"
#include "open_target.h"
#include "platform.h"
#include "processing_run.h"
#include "result_in_place.h"
#include "save_name.h"
#include "store_registry.h"
#include "thunderbird_placeholder.h"
#include "window_ops.h"

namespace vantrel {

namespace {

constexpr int kBusyFrames[4] = {101, 102, 103, 104};

// TnefNotRead has no message kind of its own here and is told as Other, as is a value outside the
// cases.
MessageKind KindOf(NoticeKind kind) {
  switch (kind) {
    case NoticeKind::FileError:
      return MessageKind::FileError;
    case NoticeKind::FormatError:
      return MessageKind::FormatError;
    case NoticeKind::ProcessingStopped:
      return MessageKind::ProcessingStopped;
    case NoticeKind::AttachmentTooLarge:
      return MessageKind::AttachmentTooLarge;
    case NoticeKind::CancelWriteFailed:
      return MessageKind::CancelWriteFailed;
    case NoticeKind::TnefNotRead:
      return MessageKind::Other;
  }
  return MessageKind::Other;
}

// Looks at the name itself and does not follow a link, so a link to nowhere counts as there and
// its name as taken.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::string Count(std::int64_t n, const char* one, const char* many) {
  return GroupedNumber(n) + " " + (n == 1 ? one : many);
}

// Names three folders at most: with four, the fourth finds `shown` at 3 and becomes "...". The set
// has put them in order and dropped repeats.
std::string FolderList(const std::set<std::string>& folders) {
  std::string list;
  int shown = 0;
  for (const std::string& folder : folders) {
    if (shown++ == 3) return list + "\n  ...";
    list += "\n  " + folder;
  }
  return list;
}

}  // namespace

// A run is there from the start, though no file is open, so that run_ can be used before StartRun
// has been called.
RunPresenter::RunPresenter(WindowPort& window, SettingsStore& settings)
    : window_(window), settings_(settings) {
  NewMailFileRun();
}

RunPresenter::~RunPresenter() {
  // Set before the run is finished, because finishing walks on and calls back into this object.
  // The callbacks that test closing_ then leave the window alone.
  closing_ = true;
  run_->FinishAtClose();
}

// The options come by value so that those of the current run can be handed in: they are copied
// before that run is destroyed by the new one. The reference returned holds until run_ is replaced
// again.
MailFileRun& RunPresenter::NewMailFileRun(RunOptions options) {
  auto run = std::make_unique<MailFileRun>(*this);
  run->State().Options = std::move(options);
  MailFileRun& file = *run;
  run_ = std::move(run);
  return file;
}

// Clears what belongs to one run, options included. saveFolder_ and restFields_ are left, so the
// next save starts in the folder last used and the dialog for the rest opens with the last fields.
void RunPresenter::ForgetLastRun() {
  NewMailFileRun();
  choice_ = DecisionChoice::Keep;
  onDisplay_ = {};
  rest_ = {};
  stopAsked_ = keepingTheRest_ = stopped_ = manifestFailed_ = false;
  stoppedAt_ = messagesInStore_ = messageOnDisplay_ = 0;
  figures_ = {};
}

void RunPresenter::StartRun(const std::optional<std::string>& given) {
  // Help needs its text file in the folder the program starts from.
  if (std::FILE* info = std::fopen("Info.txt", "rb")) {
    std::fclose(info);
  } else {
    window_.SetVisible(Control::toolb, false);
  }
  // `given` skips the dialog. StartRun calls itself again without it after an end, a cancelled
  // question or a failed opening, and so asks.
  std::optional<std::string> chosen = given;
  if (!given) {
    const std::optional<std::string> remembered = settings_.ReadInitialFolder();
    FileDialogRequest open;
    open.title = "Open Mail File";
    // Where the open dialog starts when no folder is remembered.
    open.initialFolder = remembered ? *remembered : platform::DefaultDialogFolder("c:\\");
    open.opensFolder = OpensAsFolderStore;
    chosen = window_.AskOpenFile(open);
    // A folder remembered earlier is not replaced by the one chosen now.
    if (chosen && !chosen->empty() && !remembered) settings_.RememberFolderOf(*chosen);
  }
  const bool fileChosen = chosen && !chosen->empty();
  // After a run, no next one: the window closes, the last run's end kept as it was.
  if (runs_ > 0 && !fileChosen) return window_.RequestClose();
  // Only now, when a next file is certain, is the last run dropped; its state was still needed if
  // the window was to close.
  if (runs_ > 0) ForgetLastRun();
  // A first dialog that was cancelled leaves this at 0. The run below is started all the same, on
  // no file, and RunEnded closes the window when it finds 0.
  if (fileChosen) ++runs_;
  // The options set before the run (a test's seams) go with it.
  MailFileRun& file = NewMailFileRun(run_->State().Options);
  OpenTarget target = WhatToOpen(chosen.value_or(""));
  if (target.as == OpenAs::MailFile && fileChosen && !DecideAboutEarlierResult(file, target.path)) {
    // Cancelled: nothing was opened; the next one may be chosen.
    return window_.Later([this] { StartRun(); });
  }
  if (fileChosen) {
    if (settings_.WantsThunderbirdParts()) {
      file.State().Options.Placeholders = PlaceholderStyle::Thunderbird;
      file.State().Options.PlaceholderDate = AlteredDate(platform::LocalSecondsNow());
    }
    ReadNameTemplate();
    storeFolderName_ = FileNameOf(target.path);
    window_.SetTitle("Process mail attachments: " + FileNameOf(target.path));
    window_.RepaintNow();
  }
  // A folder run takes the place of the mail file run made above, which destroys `file`; nothing
  // here may use it after this call.
  if (target.as == OpenAs::FolderStore) return StartFolderRun(target.path);
  if (target.as == OpenAs::FolderOfNoStore) {
    Tell(MessageKind::FileError, "Mail file error", NoStoreFolderText(target.path),
         MessageIcon::Error);
    // No walk took place, so the outcome and the closed state are set by hand. The next dialog is
    // put off until this call has returned.
    file.State().Outcome = RunOutcome::OpenFailed;
    file.State().State = RunState::Closed;
    window_.Later([this] { StartRun(); });
    return;
  }
  // With no file chosen, `chosen` is passed as it is, so that no value and an empty path stay
  // distinct. The walk runs to its first stop inside this call, and the callbacks below are called
  // meanwhile.
  file.Start(fileChosen ? std::optional<std::string>(target.path) : chosen, fileChosen);
}

// False means that nothing is to be opened. `path` goes both ways: when the earlier result is
// opened, it becomes that result's path, and `file` is told to write its own new file to `aside`.
bool RunPresenter::DecideAboutEarlierResult(MailFileRun& file, std::string& path) {
  const std::string newFile = NewFilePathFor(path);
  // No earlier new file means no question, and neither does a path that would be its own new file.
  if (!FileExists(newFile) || newFile == path) return true;
  const std::string aside = stores::FreePathIn(FolderOf(newFile), FileNameOf(newFile));
  const MessageAnswer answer = window_.ShowMessage(
      {"Earlier result",
       "The new file\n" + newFile + "\nis there from an earlier run of\n" + path +
           "\n\nOpen the earlier result: its attachments are offered, and what is done to them "
           "goes into\n" +
           aside + "\n\nStart anew: the earlier result is moved aside, as\n" + aside +
           "\nand the mail file is processed again.\n\nNothing is written into the earlier "
           "result either way.",
       MessageIcon::Information,
       MessageButtons::ThreeWays,
       MessageKind::EarlierResult,
       {"Open the earlier result", "Start anew", "Cancel"}});
  // Yes is the first button, No the second. The third answer, Cancel, is what returns false below.
  if (answer == MessageAnswer::Yes) {
    file.OpenEarlierResult(aside);
    path = newFile;
    return true;
  }
  if (answer != MessageAnswer::No) return false;
  int error = 0;
  // `aside` was free when the question was asked but may have been taken while it stood open,
  // hence a move that does not replace.
  if (!platform::MoveWithoutReplacing(newFile, aside, error)) {
    Tell(MessageKind::FileError, "New file error",
         "The earlier new file\n" + newFile + "\ncannot be moved aside as\n" + aside + "\n\n" +
             platform::ErrnoText(error) + "\n\nNothing was written.",
         MessageIcon::Error);
    return false;
  }
  file.EarlierResultMovedTo(aside);
  return true;
}

void RunPresenter::ReadNameTemplate() {
  const std::string text = settings_.NameTemplateText();
  if (text.empty()) return;
  std::string problem;
  // A text that cannot be read leaves no template. One that can is also put into restFields_, so
  // that the dialog for the rest shows it and can change it.
  nameTemplate_ = NameTemplate::Parse(text, problem);
  if (nameTemplate_) restFields_.nameTemplate = text;
  if (!nameTemplate_) {
    Tell(MessageKind::TemplateInvalid, "Settings",
         "The line NameTemplate=" + text + " of Vantrel.ini cannot be used: " + problem +
             ".\n\nAttachments are saved under their own names.",
         MessageIcon::Information);
  }
}

// Two things can fail, and each has its own message: the folder may not open as a store, or the
// run may not start, for which Start gives the problem.
void RunPresenter::StartFolderRun(const std::string& folder) {
  std::unique_ptr<stores::FolderStore> store = stores::OpenStore(folder);
  // The folder may have changed since it was looked at.
  const bool opened = store != nullptr;
  std::string problem;
  if (opened) {
    auto run = std::make_unique<FolderRun>(std::move(store), *this, run_->State().Options);
    FolderRun& folderRun = *run;
    // The run goes into run_ before it starts, because its walk calls back here and those
    // callbacks use run_.
    run_ = std::move(run);
    if (const std::optional<std::string> notice = folderRun.SyncNoticeText())
      Tell(MessageKind::SyncedFolder, "Mail folder kept in sync", *notice,
           MessageIcon::Information);
    if (folderRun.Start(problem)) return;
  }
  Tell(MessageKind::FileError, opened ? "New file error" : "Mail file error",
       opened ? problem : NoStoreFolderText(folder), MessageIcon::Error);
  // Puts a closed mail file run in the place of a folder run that did not start, so that State()
  // tells of no run in progress.
  ProcessingState& failed = NewMailFileRun().State();
  failed.Outcome = RunOutcome::OpenFailed;
  failed.State = RunState::Closed;
  window_.Later([this] { StartRun(); });
}

void RunPresenter::ChoiceClicked(DecisionChoice choice) {
  // A click that comes while the walk is under way or the run goes by itself does not change the
  // choice.
  if (State().State == RunState::Waiting && !RunsByItself()) choice_ = choice;
}

DecisionResult RunPresenter::DoItClicked() {
  if (RunsByItself()) return DecisionResult::NotWaiting;
  // Where the rule had to stop, this click decides that one attachment, and DoTheRest then takes
  // the rule up again after it.
  return DoTheRest(Decide());
}

// Carries out the choice on the attachment on display. When this returns CarriedOut, the walk has
// already reached its next stop or the end, so onDisplay_ may be another attachment.
DecisionResult RunPresenter::Decide() {
  if (State().State != RunState::Waiting) return DecisionResult::NotWaiting;
  // While a rule holds, the walk shows no picture at the attachments it passes; the stop
  // where it ends shows its own.
  if (rest_.Active()) SetShowsPreviews(false);
  return run_->Decide([this](ProcessingState& state) {
    if (choice_ != DecisionChoice::Detach) return CarryOut(state, choice_);
    // Taken before the save, since AttachmentDecided needs it for the manifest line while the save
    // is still being carried out.
    partSaving_ = run::TakePartOnDisplay(state);
    return Detach();
  });
}

// Asks for the filter, decides the attachment on display with the same choice, and only then
// starts the rule. A cancelled dialog changes nothing.
DecisionResult RunPresenter::RestClicked() {
  if (State().State != RunState::Waiting || RunsByItself()) return DecisionResult::NotWaiting;
  RestFields fields = restFields_;
  fields.choice = choice_;
  std::optional<AttachmentFilter> filter;
  while (!filter) {
    const std::optional<RestFields> answer = window_.AskRest(fields);
    if (!answer) return DecisionResult::StillWaiting;
    // Keeps what was typed, so that after a field that cannot be read the dialog opens again with
    // it.
    fields = *answer;
    std::string problem;
    filter = ReadRestFilter(fields, problem);
    // The dialog's template (Vantrel.ini's, as it was shown) files what Detach saves.
    if (filter && fields.choice == DecisionChoice::Detach && !fields.nameTemplate.empty()) {
      nameTemplate_ = NameTemplate::Parse(fields.nameTemplate, problem);
      // A bad template discards the good filter as well, which is what keeps the loop asking.
      if (!nameTemplate_) filter.reset();
    } else if (filter) {
      // An empty template field, or a choice that saves nothing, switches off a template read from
      // the settings.
      nameTemplate_.reset();
    }
    if (!filter) {
      Tell(MessageKind::RestFilterInvalid, "The rest of this file", problem,
           MessageIcon::Information);
    }
  }
  restFields_ = fields;
  choice_ = fields.choice;
  // The decision below walks on to the next attachment, whose picture would be decoded although
  // the rule may pass it. If the decision is not carried out, the previews come back on.
  SetShowsPreviews(false);
  const DecisionResult decided = Decide();
  if (decided != DecisionResult::CarriedOut) {
    SetShowsPreviews(true);
    return decided;
  }
  // Comes after the decision because a Detach sets saveFolder_ from the save dialog, and the rule
  // saves there. A refused or cancelled save has returned above, so no rule is in force then.
  rest_.Start(fields.choice, std::move(*filter), saveFolder_);
  rest_.UseNameTemplate(nameTemplate_);
  return DoTheRest(decided);
}

DecisionResult RunPresenter::DoTheRest(DecisionResult decided) {
  // Without a rule this hands the result through, so the callers need not tell the two cases
  // apart.
  if (decided != DecisionResult::CarriedOut || !rest_.Active()) return decided;
  rest_.BeginPass(run_->StorePosition(State().Stream.MailFilePosition()));
  // A Stop from an earlier pass must not end this one at its first step.
  stopAsked_ = false;
  lineShownAt_ = {};  // the pass's first line at once
  window_.SetText(Control::cb_Cancel, "Stop");
  ShowDecisionControls(window_, false);
  window_.Later([this] { RestStep(); });
  return decided;
}

// One attachment a step, so that the window repaints and hears Stop between them.
void RunPresenter::RestStep() {
  // A step already queued can arrive after its pass is over, for instance when ForgetLastRun has
  // put a fresh rule in place.
  if (!rest_.Passing()) return;
  if (State().State != RunState::Waiting) return EndPass();  // the run has ended
  // Stop is looked at between two attachments: the one carried out last stays done, and the one on
  // display is the first to be kept as it is.
  if (stopAsked_ || manifestFailed_) {
    EndPass();
    return KeepTheRest();
  }
  // The rule is not dropped here. Once the user has decided this attachment, DoTheRest begins a
  // new pass.
  if (!rest_.Takes(onDisplay_)) return EndPass();  // a stop as every stop is
  std::string savedTo;
  DetachOutcome outcome;
  // Apply gets onDisplay_ by reference, and AttachmentOffered overwrites it when the walk reaches
  // the next stop. Apply must therefore read what it needs before it carries out the decision.
  run_->Decide([&](ProcessingState& state) {
    partSaving_ = run::TakePartOnDisplay(state);
    outcome = rest_.Apply(state, onDisplay_, savedTo);
    return outcome.result;
  });
  // The attachment still waits, so the pass ends at it with the controls shown, and the user can
  // choose anew.
  if (outcome.result != DecisionResult::CarriedOut) {
    EndPass();
    return TellSaveFailed(savedTo, outcome.reason);
  }
  window_.Later([this] { RestStep(); });
}

void RunPresenter::EndPass() {
  // Comes first, so that Passing is already false when the lines below set the window up for a
  // stop.
  rest_.EndPass();
  window_.SetText(Control::cb_Cancel, "Cancel");
  SetShowsPreviews(true);
  ShowMessageLine();
  // After the end of the run there is no attachment to decide, so no controls come back.
  if (State().State != RunState::Waiting) return;
  ShowDecisionControls(window_, true);
  if (!onDisplay_.canDetach) window_.SetEnabled(Control::optb_Detach, false);
  // This attachment was reached with previews off, so its picture is shown now.
  ShowPreview(State());
}

void RunPresenter::StopClicked() {
  // Just a mark; RestStep acts on it at its next turn.
  if (rest_.Passing()) stopAsked_ = true;
}

// The rest of the mail into the new file as it is, so that it is complete: in steps for a
// mail file, at once for a folder, whose messages not walked yet are only linked.
void RunPresenter::KeepTheRest() {
  // Noted for EndText, which tells at which message the run was stopped.
  stopped_ = true;
  stoppedAt_ = messageOnDisplay_;
  SetShowsPreviews(false);
  // True means that the run has dealt with its rest already, so no steps are needed.
  if (run_->StopAtOnce()) return;
  keepingTheRest_ = true;
  ShowDecisionControls(window_, false);
  // Keeping the rest cannot be stopped part-way. FilesOpened shows the button again for the next
  // run.
  window_.SetVisible(Control::cb_Cancel, false);
  window_.Later([this] { KeepStep(); });
}

void RunPresenter::KeepStep() {
  // RunEnded and ForgetLastRun clear the mark, so a step still queued then does nothing to the
  // next run.
  if (!keepingTheRest_) return;
  if (State().State != RunState::Waiting) {
    keepingTheRest_ = false;
    return;
  }
  // One attachment a step, as in RestStep, so that the window stays alive in a long file.
  run_->Decide([](ProcessingState& state) { return CarryOut(state, DecisionChoice::Keep); });
  window_.Later([this] { KeepStep(); });
}

void RunPresenter::SetShowsPreviews(bool on) {
  run_->SetShowsPreviews(on);
}

void RunPresenter::ShowMessageLine(const std::string& more) {
  std::string line;
  // Asked anew each time, since the count of a large file may finish while the run is under way.
  // Until then the line has no "of" part.
  if (const std::optional<std::int64_t> counted = run_->MessagesInStore())
    messagesInStore_ = *counted;
  if (messageOnDisplay_ > 0) {
    line = "Message " + GroupedNumber(messageOnDisplay_);
    // The total is not allowed to fall behind the message on display: message 12 with 10 counted
    // reads "12 of 12".
    if (messagesInStore_ > 0)
      line += " of " + GroupedNumber(std::max(messagesInStore_, messageOnDisplay_));
  }
  if (!more.empty()) line += (line.empty() ? "" : "    ") + more;
  window_.SetText(Control::label_RestProgress, line);
  window_.SetVisible(Control::label_RestProgress, !line.empty());
}

void RunPresenter::Tell(MessageKind kind, const std::string& caption, const std::string& text,
                        MessageIcon icon) {
  window_.ShowMessage({caption, text, icon, MessageButtons::Ok, kind, {}});
}

// Saves the attachment on display under a name the user gives. Each way out without a saved file
// returns a result other than CarriedOut, so that the walk stays where it is and another choice
// can be made.
DecisionResult RunPresenter::Detach() {
  const auto saveCancelled = [this] {
    Tell(MessageKind::SaveCancelled, "Save", "Save Cancelled. Renew selection",
         MessageIcon::Information);
    return DecisionResult::StillWaiting;
  };
  if (!onDisplay_.canDetach) {
    Tell(MessageKind::DetachUnavailable, "Save",
         "The attachment \"" + onDisplay_.name +
             "\" could not be decoded into memory, so it cannot be saved.\n\n"
             "Choose Keep or Delete.",
         MessageIcon::Information);
    return DecisionResult::StillWaiting;
  }
  FileDialogRequest request;
  request.title = "Save File";
  request.initialFolder = saveFolder_;
  request.proposedName = ProposedSaveName(onDisplay_.saveName);
  request.filterPattern = LastExtension(onDisplay_.saveName);
  const std::optional<std::string> chosen = window_.AskSaveFile(request);
  if (!chosen || chosen->empty()) return saveCancelled();
  const std::string& path = *chosen;
  // Set before the save, because the manifest line written during DetachTo goes into this folder.
  // It is kept even if the overwrite question is then answered with No.
  saveFolder_ = FolderOf(path);
  Overwrite overwrite = Overwrite::No;
  if (FileExists(path)) {
    const MessageAnswer answer =
        window_.ShowMessage({"File Overwrite",
                             "File " + path + " already exists\n\nOverwrite?",
                             MessageIcon::Information,
                             MessageButtons::YesNo,
                             MessageKind::OverwriteQuestion,
                             {}});
    if (answer != MessageAnswer::Yes) return saveCancelled();
    // Reached only after a Yes; otherwise DetachTo is told not to replace a file.
    overwrite = Overwrite::Yes;
  }
  const DetachOutcome outcome = DetachTo(State(), path, overwrite);
  // Exists: the name was taken after the question above, or by a link to nowhere.
  if (outcome.refusal == DetachRefusal::WriteFailed || outcome.refusal == DetachRefusal::Exists)
    TellSaveFailed(path, outcome.reason);
  // The walk may have reached the next stop by now, so the code above uses `path` and not
  // onDisplay_.
  return outcome.result;
}

void RunPresenter::TellSaveFailed(const std::string& path, const std::string& reason) {
  Tell(MessageKind::SaveFailed, "Save",
       "Could not save the attachment to\n" + path + "\n\n" + reason +
           "\n\nThe attachment stays in the mail.",
       MessageIcon::Error);
}

void RunPresenter::CancelClicked() {
  // During a pass the button reads "Stop" and needs no question, as what follows is the same
  // KeepTheRest.
  if (rest_.Passing()) return StopClicked();
  if (State().State != RunState::Waiting || RunsByItself()) return;
  const MessageAnswer answer = window_.ShowMessage({"Cancel program",
                                                    run_->CancelQuestion(),
                                                    MessageIcon::Information,
                                                    MessageButtons::YesNo,
                                                    MessageKind::CancelQuestion,
                                                    {}});
  if (answer != MessageAnswer::Yes) return;
  KeepTheRest();
}

void RunPresenter::FilesOpened() {
  // 0 stands for a count still going on; ShowMessageLine fetches the number later.
  messagesInStore_ = run_->MessagesInStore().value_or(0);
  // Takes the snapshot of the mail file that Offered and PutInPlace rely on at the end.
  placement_.RunBegins(run_->Path());
  // What the end of a run before this one hid.
  window_.SetVisible(Control::groupb_WhatToDo, true);
  window_.SetText(Control::cb_Cancel, "Cancel");
  window_.SetVisible(Control::cb_Cancel, true);
  window_.ArrangeForRun();
}

void RunPresenter::MessageBegins(const MessageFound& message) {
  if (closing_) return;
  ShowResizeControls(window_, false);
  window_.SetVisible(Control::groupb_ToDoChoice, false);
  window_.SetVisible(Control::cb_DoIt, false);
  window_.SetVisible(Control::cb_Rest, false);
  window_.SetVisible(Control::pictb_1, false);
  window_.SetText(Control::TextbFile, "");
  // A message without a number of its own leaves the sizes, the counter and messageOnDisplay_ as
  // they were.
  if (message.number > 0) {
    window_.SetText(Control::TextbMailSize, "");
    window_.SetText(Control::TextbFileSize, "");
    window_.SetText(Control::textb_MailsProcessed, std::to_string(message.number));
    messageOnDisplay_ = message.number;
    if (!rest_.Passing()) ShowMessageLine();
  }
  // A message inside another goes no further, so the address fields, the manifest's origin and the
  // template's texts stay those of the outer message.
  if (!message.topLevel) return;
  message_ = message;
  origin_ = run_->Origin();
  run::NoteMessageStart(State(), origin_);
  rest_.MessageIs({message.date, message.sender, message.subject, storeFolderName_, {}});
  // A message without one of these fields shows it empty, not the previous message's.
  window_.SetText(Control::TextbDate, message.date);
  window_.SetText(Control::TextbSender, message.sender);
  window_.SetText(Control::TextbRecipient, message.recipient);
  window_.SetText(Control::TextbSubject, message.subject);
}

void RunPresenter::PartBegins(bool inForwardedMail) {
  if (closing_) return;
  window_.SetVisible(Control::pictb_1, false);
  ShowResizeControls(window_, false);
  window_.SetVisible(Control::label_Included, inForwardedMail);
  // The button and choice_ are set together, so that what is shown is what "Do it" carries out.
  // ChoiceClicked could not do this, as it ignores changes while the walk is under way. The rule
  // for the rest has its own choice and is not touched.
  window_.SetChecked(Control::optb_Retain, true);
  choice_ = DecisionChoice::Keep;
  window_.SetVisible(Control::groupb_ToDoChoice, true);
  window_.SetVisible(Control::cb_DoIt, true);
  window_.SetVisible(Control::cb_Rest, true);
}

void RunPresenter::PartHeaderRead(const std::optional<std::string>& name) {
  if (closing_) return;
  window_.SetVisible(Control::label_NoImage, true);
  if (name) window_.SetText(Control::TextbFile, *name);
}

void RunPresenter::AttachmentOffered(const AttachmentFound& attachment) {
  if (closing_) return;
  // Kept even when the run goes by itself, since RestStep reads it to ask the rule.
  onDisplay_ = attachment;
  window_.SetText(Control::TextbMailSize, std::to_string(attachment.mailSizeKB));
  window_.SetText(Control::TextbFileSize, std::to_string(attachment.fileSizeKB));
  if (RunsByItself()) return;
  ShowDecisionControls(window_, true);
  if (!attachment.canDetach) window_.SetEnabled(Control::optb_Detach, false);
}

// Called while a decision is being carried out, by click or by rule, so the figures cover both.
// Keep is not counted.
void RunPresenter::AttachmentDecided(const AttachmentDecision& decision) {
  if (decision.choice == DecisionChoice::Delete) ++figures_.deleted;
  if (decision.choice != DecisionChoice::Detach) return;
  ++figures_.detached;
  figures_.folders.insert(FolderOf(decision.savedTo));
  // Before the walk goes on: the new file or message that refers to the file is not complete.
  WriteManifestLine(decision.savedTo);
}

void RunPresenter::WriteManifestLine(const std::string& savedTo) {
  // Without a part taken before the save there is nothing to list.
  if (!partSaving_) return;
  // Moved out and cleared at once, so that one saved part gives one line at most.
  const run::PartOnDisplay part = std::move(*partSaving_);
  partSaving_.reset();
  stores::ManifestEntry entry;
  std::string problem;
  // The list is kept in saveFolder_, not in the file's own folder, because a template may file
  // attachments in folders below it. Append is tried only if the entry could be made, so `problem`
  // tells of the step that failed.
  if (run::ManifestEntryFor(message_, origin_, part, savedTo, saveFolder_, entry, problem) &&
      stores::ManifestWriter::ForFolder(saveFolder_, false).Append(entry, problem))
    return;
  // The rule for the rest goes no further, so that no more files go unlisted.
  manifestFailed_ = true;
  Tell(MessageKind::SaveFailed, "Save",
       "The attachment was saved to\n" + savedTo + "\nbut the folder's list of detached files, " +
           stores::kManifestJsonName + ", could not be written:\n\n" + problem,
       MessageIcon::Error);
}

void RunPresenter::PictureDecoded(PictureKind kind, const std::vector<std::uint8_t>& data) {
  if (closing_) return;
  if (kind == PictureKind::Bitmap) {
    window_.ShowBitmapPreview(data);
  } else {
    window_.ShowJpegPreview(data);
  }
}

// Goes by the kind of work: copying just hides the decision controls, other work also hides the
// no-image label, and decoding shows the moving frame as well. busyWith_ is kept so that BusyEnds
// can reverse the same steps.
void RunPresenter::BusyBegins(BusyWith work) {
  if (closing_) return;
  busyWith_ = work;
  ShowDecisionControls(window_, false);
  if (work == BusyWith::Copying) return;
  window_.SetVisible(Control::label_NoImage, false);
  if (work != BusyWith::Decoding) return;
  // The frame stays as it was; the steps count from 0 at each decode.
  window_.SetVisible(Control::pictbttn_Timer, true);
  busySteps_ = 0;
}

void RunPresenter::BusyStep(std::int64_t) {
  if (closing_) return;
  ++busySteps_;
  // The count is raised first, so the first step shows the entry at index 1, the third the one at
  // 3, and the fourth is back at 0.
  window_.SetBusyFrame(kBusyFrames[busySteps_ % 4]);
  window_.RepaintNow();
}

void RunPresenter::BusyEnds() {
  if (closing_) return;
  if (busyWith_ == BusyWith::Decoding) window_.SetVisible(Control::pictbttn_Timer, false);
  if (busyWith_ != BusyWith::Copying) window_.SetVisible(Control::label_NoImage, true);
  // In a run that goes by itself the controls stay hidden, or they would flicker between
  // attachments.
  if (!RunsByItself()) ShowDecisionControls(window_, true);
}

void RunPresenter::Progress(std::int64_t readPosition) {
  if (closing_) return;
  // The limit holds for runs that go by themselves. DoTheRest resets lineShownAt_, so a new pass
  // does not wait for its first line.
  if (RunsByItself()) {
    // A line a tenth of a second is all an eye reads; more would only cost the run.
    const auto now = std::chrono::steady_clock::now();
    if (now - lineShownAt_ < std::chrono::milliseconds(100)) return;
    lineShownAt_ = now;
  }
  if (rest_.Passing()) {
    ShowMessageLine(rest_.ProgressText(run_->StorePosition(readPosition), run_->StoreBytes()));
  } else if (keepingTheRest_) {
    ShowMessageLine("The rest goes into the new file as it is.");
  }
  window_.RepaintNow();
}

void RunPresenter::Noticed(const Notice& notice) {
  if (closing_) return;
  const MessageIcon icon = IsWarning(notice.kind) ? MessageIcon::Warning : MessageIcon::Error;
  Tell(KindOf(notice.kind), notice.caption, notice.text, icon);
}

// Empties the fields and hides the controls of the run. FilesOpened, PartBegins and
// AttachmentOffered bring back what the next run needs.
void RunPresenter::ShowEndOfRun() {
  for (Control c :
       {Control::TextbDate, Control::TextbSender, Control::TextbRecipient, Control::TextbSubject,
        Control::TextbFile, Control::TextbMailSize, Control::TextbFileSize})
    window_.SetText(c, "");
  for (Control c :
       {Control::optb_Detach, Control::optb_Delete, Control::optb_Retain, Control::cb_DoIt,
        Control::cb_Rest, Control::label_RestProgress, Control::cb_Cancel, Control::groupb_WhatToDo,
        Control::groupb_ToDoChoice, Control::pictb_1, Control::label_Included})
    window_.SetVisible(c, false);
  ShowResizeControls(window_, false);
  window_.SetVisible(Control::label_Processed, true);
  window_.SetVisible(Control::label_InProcess, false);
  window_.SetVisible(Control::label_Wait, false);
}

// Called from inside the walk. The next StartRun is put off with Later because it replaces run_,
// the object whose call is still under way.
void RunPresenter::RunEnded(const RunEnd& end) {
  keepingTheRest_ = false;
  if (closing_) return;
  // A cancelled run is told only if its kind asks for it, which a mail file's does not.
  if (end.outcome == RunOutcome::Completed ||
      (run_->TellsEndWhenCancelled() && end.outcome == RunOutcome::Cancelled)) {
    ShowEndOfRun();
    const bool offered = placement_.Offered(run_->Path(), State().NewFilePath);
    std::string text = EndText(end);
    // EndText closes with the "Click OK" paragraph, so the last blank line is where that begins.
    // The offer goes in there and the request stays at the end.
    if (offered) text.insert(text.rfind("\n\n"), "\n\n" + placement_.OfferText(run_->Path()));
    const MessageAnswer answer = window_.ShowMessage(
        {"End of process", text, MessageIcon::None,
         offered ? MessageButtons::ThreeWays : MessageButtons::Ok, MessageKind::EndOfProcess,
         offered ? std::vector<std::string>{"Put in place", "OK"} : std::vector<std::string>{}});
    // Yes stands for the first of the two labels, "Put in place".
    if (offered && answer == MessageAnswer::Yes) PutResultInPlace();
  }
  if (runs_ == 0) return window_.RequestClose();
  // The next mail file or folder, once the walk that ended has returned.
  window_.Later([this] { StartRun(); });
}

void RunPresenter::PutResultInPlace() {
  const PlacementTold told = placement_.PutInPlace(run_->Path(), State().NewFilePath);
  // Done without a possible Undo happens when the backup could not be recorded; this gets a
  // warning with no Undo button.
  if (!told.done || !placement_.CanUndo()) {
    Tell(MessageKind::ResultPutInPlace, told.caption, told.text,
         told.done ? MessageIcon::Warning : MessageIcon::Error);
    return;
  }
  const MessageAnswer answer = window_.ShowMessage({told.caption,
                                                    told.text,
                                                    MessageIcon::Information,
                                                    MessageButtons::ThreeWays,
                                                    MessageKind::ResultPutInPlace,
                                                    {"OK", "Undo"}});
  // The second label, "Undo", answers No.
  if (answer == MessageAnswer::No) UndoClicked();
}

// Guards the store that is being processed from having its files exchanged under the walk. When no
// run is waiting or walking, the store is free without a look at its name.
bool RunPresenter::FreeToRestore(const std::string& store, const std::string& caption) {
  const RunState state = State().State;
  if (state != RunState::Waiting && state != RunState::Walking) return true;
  // The same file or folder under another name (a link, a path of its own) is the same.
  std::error_code ec;
  if (store != run_->Path() && !std::filesystem::equivalent(store, run_->Path(), ec)) return true;
  Tell(MessageKind::ResultUndone, caption,
       "The " + std::string(run_->StoreWord()) + "\n" + store +
           "\nis being processed. Finish or cancel its run first.",
       MessageIcon::Warning);
  return false;
}

// Asks for the backup, then for the store, and restores. The second dialog starts two levels above
// the chosen original: for /m/Backup/Inbox that is /m. Cancelling either dialog leaves things as
// they are.
void RunPresenter::RestoreBackupClicked() {
  FileDialogRequest pick;
  pick.title = "Restore from a Backup: the Original";
  pick.opensFolder = OpensAsFolderStore;
  const std::optional<std::string> backup = window_.AskOpenFile(pick);
  if (!backup || backup->empty()) return;
  pick.title = "Restore from a Backup: the Mail File or Folder to Put It Back Into";
  // The backup folder lies beside the store.
  pick.initialFolder = std::filesystem::path(*backup).parent_path().parent_path().string();
  const std::optional<std::string> store = window_.AskOpenFile(pick);
  if (!store || store->empty() || !FreeToRestore(*store)) return;
  const PlacementTold told = ResultInPlace::RestoreFrom(*backup, *store);
  Tell(MessageKind::ResultUndone, told.caption, told.text,
       told.done ? MessageIcon::Information : MessageIcon::Warning);
}

// Asks for the folder of detached files and for the store, then has the batch tool do the work and
// tells its outcome.
void RunPresenter::PutDetachedBackClicked() {
  FileDialogRequest pick;
  pick.title = "Put Detached Files Back: the Folder They Were Detached Into";
  pick.opensFolder = HoldsDetachManifest;
  std::optional<std::string> folder = window_.AskOpenFile(pick);
  if (!folder || folder->empty()) return;
  // The manifest chosen instead of its folder.
  if (std::filesystem::path(*folder).filename() == stores::kManifestJsonName)
    folder = std::filesystem::path(*folder).parent_path().string();
  const std::string caption = "Put Detached Files Back";
  // The dialog can also return a file or a folder without a manifest, which is told here before
  // the second question is asked.
  if (!HoldsDetachManifest(*folder)) {
    Tell(MessageKind::DetachedPutBack, caption,
         "The folder\n" + *folder + "\nholds no " + std::string(stores::kManifestJsonName) +
             ": no files were detached into it.",
         MessageIcon::Warning);
    return;
  }
  pick.title = "Put Detached Files Back: the Mail File or Folder They Came From";
  pick.opensFolder = OpensAsFolderStore;
  const std::optional<std::string> store = window_.AskOpenFile(pick);
  // A store in the middle of its run is refused before the batch tool is started on it.
  if (!store || store->empty() || !FreeToRestore(*store, caption)) return;
  // Never in place from the window: the result goes beside the store, as NAME.new.
  const BatchOutcome outcome = RunBatchTool({"--restore", *folder, "--", *store});
  const PlacementTold told = PutBackTold(outcome, *folder, *store);
  Tell(MessageKind::DetachedPutBack, told.caption, told.text,
       told.done ? MessageIcon::Information : MessageIcon::Warning);
}

void RunPresenter::UndoClicked() {
  // The path that was put in place may be the one a later run is working on, so it is checked as
  // well.
  if (!FreeToRestore(placement_.PlacedPath())) return;
  const PlacementTold told = placement_.Undo();
  Tell(MessageKind::ResultUndone, told.caption, told.text,
       told.done ? MessageIcon::Information : MessageIcon::Warning);
}

std::string RunPresenter::EndText(const RunEnd& end) const {
  // A copy, because the number of messages comes with the end of the run and this method changes
  // no state.
  RunFigures figures = figures_;
  figures.messages = end.messages;
  std::string text =
      std::string("The ") + run_->StoreWord() + "\n" + run_->Path() + "\nhas been processed.";
  if (stopped_)
    text += " You stopped the run at message " + GroupedNumber(stoppedAt_) +
            ": what was done until then is kept, the rest went into the new " + run_->ResultWord() +
            " as it was.";
  // One file detached and none deleted gives "1 attachment removed: 1 detached, 0 deleted."
  text += "\n\n" + Count(figures.messages, "message", "messages") + ", " +
          Count(figures.detached + figures.deleted, "attachment", "attachments") +
          " removed: " + GroupedNumber(figures.detached) + " detached, " +
          GroupedNumber(figures.deleted) + " deleted.";
  if (!figures.folders.empty()) text += "\nThe detached files are in" + FolderList(figures.folders);
  // RunEnded looks for the last blank line of this text, so the "Click OK" paragraph must stay
  // last and hold no blank line itself.
  return text + "\n\n" + run_->ResultText() + "\n\nClick OK to open the next mail file or folder.";
}

}  // namespace vantrel
