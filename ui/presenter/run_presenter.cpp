#include "run_presenter.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "open_target.h"
#include "platform.h"
#include "processing_run.h"
#include "save_name.h"
#include "thunderbird_placeholder.h"
#include "window_ops.h"

namespace vantrel {

namespace {

constexpr const char* kEndOfProcessText =
    "Processing of mail file terminated."
    "\n\nTo use the new file, delete the original mail file and"
    "\nrename the new file by removing the \".new\" suffix."
    "\n\nIf you do not do anything the current mail file remains active."
    "\n\nClick OK to exit program";

constexpr int kBusyFrames[4] = {101, 102, 103, 104};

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

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

RunPresenter::RunPresenter(WindowPort& window, SettingsStore& settings)
    : window_(window), settings_(settings) {}

void RunPresenter::StartRun(const std::optional<std::string>& given) {
  // Help needs its text file in the folder the program starts from.
  if (std::FILE* info = std::fopen("Info.txt", "rb")) {
    std::fclose(info);
  } else {
    window_.SetVisible(Control::toolb, false);
  }
  std::optional<std::string> chosen = given;
  if (!given) {
    const std::optional<std::string> remembered = settings_.ReadInitialFolder();
    FileDialogRequest open;
    open.title = "Open Mail File";
    // Where the open dialog starts when no folder is remembered.
    open.initialFolder = remembered ? *remembered : platform::DefaultDialogFolder("c:\\");
    open.opensFolder = OpensAsFolderStore;
    chosen = window_.AskOpenFile(open);
    if (chosen && !chosen->empty() && !remembered) settings_.RememberFolderOf(*chosen);
  }
  const OpenTarget target = WhatToOpen(chosen.value_or(""));
  if (chosen && !chosen->empty()) {
    if (settings_.WantsThunderbirdParts()) {
      state_.Options.Placeholders = PlaceholderStyle::Thunderbird;
      state_.Options.PlaceholderDate = AlteredDate(platform::LocalSecondsNow());
    }
    ReadNameTemplate();
    storeFolderName_ = FileNameOf(target.path);
    window_.SetTitle("Process mail attachments: " + FileNameOf(target.path));
    window_.RepaintNow();
  }
  if (target.as == OpenAs::FolderStore) return StartFolderRun(target.path);
  if (target.as == OpenAs::FolderOfNoStore) {
    Tell(MessageKind::FileError, "Mail file error", NoStoreFolderText(target.path),
         MessageIcon::Error);
    state_.Outcome = RunOutcome::OpenFailed;
    state_.State = RunState::Closed;
    window_.RequestClose();
    return;
  }
  StartProcessingRun(state_, chosen);
}

void RunPresenter::ReadNameTemplate() {
  const std::string text = settings_.NameTemplateText();
  if (text.empty()) return;
  std::string problem;
  nameTemplate_ = NameTemplate::Parse(text, problem);
  if (nameTemplate_) restFields_.nameTemplate = text;
  if (!nameTemplate_) {
    Tell(MessageKind::TemplateInvalid, "Settings",
         "The line NameTemplate=" + text + " of Vantrel.ini cannot be used: " + problem +
             ".\n\nAttachments are saved under their own names.",
         MessageIcon::Information);
  }
}

void RunPresenter::StartFolderRun(const std::string& folder) {
  std::unique_ptr<stores::FolderStore> store = stores::OpenFolderStore(folder);
  // The folder may have changed since it was looked at.
  const bool opened = store != nullptr;
  std::string problem;
  if (opened) {
    folder_ = std::make_unique<FolderRun>(std::move(store), *this, state_.Options);
    if (const std::optional<std::string> notice = folder_->SyncNoticeText())
      Tell(MessageKind::SyncedFolder, "Mail folder kept in sync", *notice,
           MessageIcon::Information);
    if (folder_->Start(problem)) return;
    folder_.reset();
  }
  Tell(MessageKind::FileError, opened ? "New file error" : "Mail file error",
       opened ? problem : NoStoreFolderText(folder), MessageIcon::Error);
  state_.Outcome = RunOutcome::OpenFailed;
  state_.State = RunState::Closed;
  window_.RequestClose();
}

void RunPresenter::ChoiceClicked(DecisionChoice choice) {
  if (State().State == RunState::Waiting) choice_ = choice;
}

DecisionResult RunPresenter::DoItClicked() {
  return DoTheRest(Decide());
}

DecisionResult RunPresenter::Decide() {
  if (State().State != RunState::Waiting) return DecisionResult::NotWaiting;
  const DecisionResult result =
      choice_ == DecisionChoice::Detach ? Detach() : CarryOut(State(), choice_);
  // In a folder, a message walked to its end gives way to the next one, up to its stop.
  if (folder_) folder_->WalkOn();
  return result;
}

DecisionResult RunPresenter::RestClicked() {
  if (State().State != RunState::Waiting) return DecisionResult::NotWaiting;
  RestFields fields = restFields_;
  fields.choice = choice_;
  std::optional<AttachmentFilter> filter;
  while (!filter) {
    const std::optional<RestFields> answer = window_.AskRest(fields);
    if (!answer) return DecisionResult::StillWaiting;
    fields = *answer;
    std::string problem;
    filter = ReadRestFilter(fields, problem);
    // The dialog's template (Vantrel.ini's, as it was shown) files what Detach saves.
    if (filter && fields.choice == DecisionChoice::Detach && !fields.nameTemplate.empty()) {
      nameTemplate_ = NameTemplate::Parse(fields.nameTemplate, problem);
      if (!nameTemplate_) filter.reset();
    } else if (filter) {
      nameTemplate_.reset();
    }
    if (!filter) {
      Tell(MessageKind::RestFilterInvalid, "The rest of this file", problem,
           MessageIcon::Information);
    }
  }
  restFields_ = fields;
  choice_ = fields.choice;
  const DecisionResult decided = Decide();
  if (decided != DecisionResult::CarriedOut) return decided;
  rest_.Start(fields.choice, std::move(*filter), saveFolder_);
  rest_.UseNameTemplate(nameTemplate_);
  return DoTheRest(decided);
}

DecisionResult RunPresenter::DoTheRest(DecisionResult decided) {
  if (decided != DecisionResult::CarriedOut || !rest_.Active()) return decided;
  rest_.BeginPass(State().Stream.MailFilePosition());
  DecisionResult result = decided;
  while (State().State == RunState::Waiting && rest_.Takes(onDisplay_)) {
    std::string savedTo;
    const DetachOutcome outcome = rest_.Apply(State(), onDisplay_, savedTo);
    result = outcome.result;
    if (result == DecisionResult::CarriedOut) {
      if (folder_) folder_->WalkOn();
      continue;
    }
    TellSaveFailed(savedTo, outcome.reason);
    break;
  }
  rest_.EndPass();
  window_.SetVisible(Control::label_RestProgress, false);
  return result;
}

void RunPresenter::Tell(MessageKind kind, const std::string& caption, const std::string& text,
                        MessageIcon icon) {
  window_.ShowMessage({caption, text, icon, MessageButtons::Ok, kind});
}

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
  request.filterPattern = onDisplay_.extension;
  const std::optional<std::string> chosen = window_.AskSaveFile(request);
  if (!chosen || chosen->empty()) return saveCancelled();
  const std::string& path = *chosen;
  saveFolder_ = FolderOf(path);
  Overwrite overwrite = Overwrite::No;
  if (FileExists(path)) {
    const MessageAnswer answer = window_.ShowMessage(
        {"File Overwrite", "File " + path + " already exists\n\nOverwrite?",
         MessageIcon::Information, MessageButtons::YesNo, MessageKind::OverwriteQuestion});
    if (answer != MessageAnswer::Yes) return saveCancelled();
    overwrite = Overwrite::Yes;
  }
  const DetachOutcome outcome = DetachTo(State(), path, overwrite);
  // Exists: the name was taken after the question above, or by a link to nowhere.
  if (outcome.refusal == DetachRefusal::WriteFailed || outcome.refusal == DetachRefusal::Exists)
    TellSaveFailed(path, outcome.reason);
  return outcome.result;
}

void RunPresenter::TellSaveFailed(const std::string& path, const std::string& reason) {
  Tell(MessageKind::SaveFailed, "Save",
       "Could not save the attachment to\n" + path + "\n\n" + reason +
           "\n\nThe attachment stays in the mail.",
       MessageIcon::Error);
}

void RunPresenter::CancelClicked() {
  if (State().State != RunState::Waiting) return;
  const MessageAnswer answer = window_.ShowMessage(
      {"Cancel program",
       folder_ ? folder_->CancelQuestion() : "Output file will be truncated.\n\nCancel anyway?",
       MessageIcon::Information, MessageButtons::YesNo, MessageKind::CancelQuestion});
  if (answer != MessageAnswer::Yes) return;
  if (folder_) {
    folder_->Cancel();
  } else {
    CancelRun(state_);
  }
}

void RunPresenter::FilesOpened() {
  window_.ArrangeForRun();
}

void RunPresenter::MessageBegins(const MessageFound& message) {
  ShowResizeControls(window_, false);
  window_.SetVisible(Control::groupb_ToDoChoice, false);
  window_.SetVisible(Control::cb_DoIt, false);
  window_.SetVisible(Control::cb_Rest, false);
  window_.SetVisible(Control::pictb_1, false);
  window_.SetText(Control::TextbFile, "");
  if (message.number > 0) {
    window_.SetText(Control::TextbMailSize, "");
    window_.SetText(Control::TextbFileSize, "");
    window_.SetText(Control::textb_MailsProcessed, std::to_string(message.number));
  }
  if (!message.topLevel) return;
  rest_.MessageIs({message.date, message.sender, message.subject, storeFolderName_, {}});
  // A message without one of these fields shows it empty, not the previous message's.
  window_.SetText(Control::TextbDate, message.date);
  window_.SetText(Control::TextbSender, message.sender);
  window_.SetText(Control::TextbRecipient, message.recipient);
  window_.SetText(Control::TextbSubject, message.subject);
}

void RunPresenter::PartBegins(bool inForwardedMail) {
  window_.SetVisible(Control::pictb_1, false);
  ShowResizeControls(window_, false);
  window_.SetVisible(Control::label_Included, inForwardedMail);
  window_.SetChecked(Control::optb_Retain, true);
  choice_ = DecisionChoice::Keep;
  window_.SetVisible(Control::groupb_ToDoChoice, true);
  window_.SetVisible(Control::cb_DoIt, true);
  window_.SetVisible(Control::cb_Rest, true);
}

void RunPresenter::PartHeaderRead(const std::optional<std::string>& name) {
  window_.SetVisible(Control::label_NoImage, true);
  if (name) window_.SetText(Control::TextbFile, *name);
}

void RunPresenter::AttachmentOffered(const AttachmentFound& attachment) {
  onDisplay_ = attachment;
  window_.SetText(Control::TextbMailSize, std::to_string(attachment.mailSizeKB));
  window_.SetText(Control::TextbFileSize, std::to_string(attachment.fileSizeKB));
  ShowDecisionControls(window_, true);
  if (!attachment.canDetach) window_.SetEnabled(Control::optb_Detach, false);
}

void RunPresenter::PictureDecoded(PictureKind kind, const std::vector<std::uint8_t>& data) {
  if (kind == PictureKind::Bitmap) {
    window_.ShowBitmapPreview(data);
  } else {
    window_.ShowJpegPreview(data);
  }
}

void RunPresenter::BusyBegins(BusyWith work) {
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
  ++busySteps_;
  window_.SetBusyFrame(kBusyFrames[busySteps_ % 4]);
  window_.RepaintNow();
}

void RunPresenter::BusyEnds() {
  if (busyWith_ == BusyWith::Decoding) window_.SetVisible(Control::pictbttn_Timer, false);
  if (busyWith_ != BusyWith::Copying) window_.SetVisible(Control::label_NoImage, true);
  ShowDecisionControls(window_, true);
}

void RunPresenter::Progress(std::int64_t readPosition) {
  if (rest_.Passing()) {
    window_.SetText(Control::label_RestProgress,
                    rest_.ProgressText(readPosition, State().MailFileSize));
    window_.SetVisible(Control::label_RestProgress, true);
  }
  window_.RepaintNow();
}

void RunPresenter::Noticed(const Notice& notice) {
  const MessageIcon icon = IsWarning(notice.kind) ? MessageIcon::Warning : MessageIcon::Error;
  Tell(KindOf(notice.kind), notice.caption, notice.text, icon);
}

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

void RunPresenter::RunEnded(const RunEnd& end) {
  if (end.outcome == RunOutcome::Completed) {
    ShowEndOfRun();
    window_.ShowMessage({"End of process", folder_ ? folder_->EndText() : kEndOfProcessText,
                         MessageIcon::None, MessageButtons::Ok, MessageKind::EndOfProcess});
  }
  window_.RequestClose();
}

}  // namespace vantrel
