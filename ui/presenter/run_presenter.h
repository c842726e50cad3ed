// The run as the main window shows it: the one place that turns the engine's events into
// texts, shown and hidden controls, the busy indicator's frames and the dialogs, and the
// user's clicks into the engine's decisions with their answers.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "decision.h"
#include "detach_record.h"
#include "folder_run.h"
#include "mail_file_run.h"
#include "message_count.h"
#include "name_template.h"
#include "processing_state.h"
#include "rest_rule.h"
#include "result_in_place.h"
#include "settings_store.h"
#include "walk_events.h"
#include "window_port.h"

namespace vantrel {

// What a run did, for its end: the batch tool's figures of the same file.
struct RunFigures {
  std::int64_t messages = 0;
  std::int64_t detached = 0;
  std::int64_t deleted = 0;
  std::set<std::string> folders;  // where the detached files went
};

class RunPresenter final : public WalkListener {
 public:
  RunPresenter(WindowPort& window, SettingsStore& settings);
  // A run left at a stop (the window closed) still leaves a complete result: the rest goes
  // into it as it is.
  ~RunPresenter() override;
  RunPresenter(const RunPresenter&) = delete;
  RunPresenter& operator=(const RunPresenter&) = delete;

  // The run of the mail file, or of the folder's message on display.
  ProcessingState& State() { return run_->State(); }

  // Asks for the mail file, or opens `given` (a path on the command line) without asking,
  // and runs up to the first stop. A Maildir or an MH folder is run message by message.
  // After the end of a run the open dialog asks for the next one; no file chosen then closes
  // the window.
  void StartRun(const std::optional<std::string>& given = std::nullopt);
  // The clicks at a stop; each does nothing while no attachment is on display, or while the
  // rule for the rest goes on by itself.
  void ChoiceClicked(DecisionChoice choice);
  DecisionResult DoItClicked();
  // Asks for the rule for the rest of the file; on OK carries it out on the attachment on
  // display, then, one attachment a step (the window's event loop runs between the steps),
  // on every following one it takes.
  DecisionResult RestClicked();
  // At a stop: asks "Cancel anyway?"; on Yes the rest of the mail goes into the new file as
  // it is and the run ends. While the rule for the rest goes on: Stop.
  void CancelClicked();
  // While the rule for the rest goes on: it stops at the next attachment; what was done so far
  // is kept and the rest of the mail goes into the new file as it is.
  void StopClicked();
  // The rule for the rest, or the copy of the rest as it is, goes on by itself.
  bool RunsByItself() const { return rest_.Passing() || keepingTheRest_; }
  const RunFigures& Figures() const { return figures_; }
  // After Put in place at the end of a mail file's run: the original back from the backup.
  bool CanUndo() const { return placement_.CanUndo(); }
  void UndoClicked();
  // Asks for a backup's original and the mail file or folder, and puts the originals back.
  void RestoreBackupClicked();
  // Asks for a detach folder and the mail file or folder, and has vantrel-batch --restore put
  // the files back into a new file beside it.
  void PutDetachedBackClicked();

  void FilesOpened() override;
  void MessageBegins(const MessageFound& message) override;
  void PartBegins(bool inForwardedMail) override;
  void PartHeaderRead(const std::optional<std::string>& name) override;
  void AttachmentOffered(const AttachmentFound& attachment) override;
  void AttachmentDecided(const AttachmentDecision& decision) override;
  void PictureDecoded(PictureKind kind, const std::vector<std::uint8_t>& data) override;
  void BusyBegins(BusyWith work) override;
  void BusyStep(std::int64_t readPosition) override;
  void BusyEnds() override;
  void Progress(std::int64_t readPosition) override;
  void Noticed(const Notice& notice) override;
  void RunEnded(const RunEnd& end) override;

 private:
  DecisionResult Decide();
  DecisionResult Detach();
  // Carries out the rule for the rest while it takes the attachment on display.
  DecisionResult DoTheRest(DecisionResult decided);
  void RestStep();
  void EndPass();
  void KeepTheRest();
  void KeepStep();
  void SetShowsPreviews(bool on);
  void ShowMessageLine(const std::string& more = "");
  // A mail file whose new file is there from an earlier run: false when the user cancelled.
  bool DecideAboutEarlierResult(MailFileRun& file, std::string& path);
  std::string EndText(const RunEnd& end) const;
  void TellSaveFailed(const std::string& path, const std::string& reason);
  void Tell(MessageKind kind, const std::string& caption, const std::string& text,
            MessageIcon icon);
  void ShowEndOfRun();
  void PutResultInPlace();
  // A store that the run on display still reads is not restored into: false, told.
  bool FreeToRestore(const std::string& store,
                     const std::string& caption = "Restore from a backup");
  void StartFolderRun(const std::string& folder);
  // The run of a mail file, which stands for no run until one is opened.
  MailFileRun& NewMailFileRun(RunOptions options = {});
  void ForgetLastRun();
  void ReadNameTemplate();
  // The manifest's line of the file just saved from the part taken before the save.
  void WriteManifestLine(const std::string& savedTo);

  WindowPort& window_;
  SettingsStore& settings_;
  std::unique_ptr<WindowRun> run_;
  DecisionChoice choice_ = DecisionChoice::Keep;
  AttachmentFound onDisplay_;
  // Where the save dialog starts: the folder of the last file chosen in it.
  std::string saveFolder_;
  BusyWith busyWith_ = BusyWith::Copying;
  int busySteps_ = 0;
  RestRule rest_;
  RestFields restFields_;  // as last entered: the dialog shows them again
  // Vantrel.ini's name template, and the folder its {folder} gives: the mail file's or the
  // mail folder's name.
  std::optional<NameTemplate> nameTemplate_;
  std::string storeFolderName_;
  // The message on display and where it lies, and the part a detach is saving, as the
  // manifest tells them.
  MessageFound message_;
  run::MessageOrigin origin_;
  std::optional<run::PartOnDisplay> partSaving_;

  int runs_ = 0;  // started with a file or folder
  bool closing_ = false;
  bool stopAsked_ = false;
  bool manifestFailed_ = false;  // in this run: a file saved has no line in the manifest
  bool keepingTheRest_ = false;
  bool stopped_ = false;  // the rest went as it was (Stop or Cancel)
  std::int64_t stoppedAt_ = 0;
  std::int64_t messagesInStore_ = 0;
  std::int64_t messageOnDisplay_ = 0;
  RunFigures figures_;
  ResultInPlace placement_;
  std::chrono::steady_clock::time_point lineShownAt_;
};

}  // namespace vantrel
