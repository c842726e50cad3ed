// The run as the main window shows it: the one place that turns the engine's events into
// texts, shown and hidden controls, the busy indicator's frames and the dialogs, and the
// user's clicks into the engine's decisions with their answers.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "decision.h"
#include "folder_run.h"
#include "name_template.h"
#include "processing_state.h"
#include "rest_rule.h"
#include "settings_store.h"
#include "walk_events.h"
#include "window_port.h"

namespace vantrel {

class RunPresenter final : public WalkListener {
 public:
  RunPresenter(WindowPort& window, SettingsStore& settings);

  // The run of the mail file, or of the folder's message on display.
  ProcessingState& State() { return folder_ ? folder_->State() : state_; }

  // Asks for the mail file, or opens `given` (a path on the command line) without asking,
  // and runs up to the first stop. A Maildir or an MH folder is run message by message.
  void StartRun(const std::optional<std::string>& given = std::nullopt);
  // The clicks at a stop; each does nothing while no attachment is on display.
  void ChoiceClicked(DecisionChoice choice);
  DecisionResult DoItClicked();
  // Asks for the rule for the rest of the file; on OK carries it out on the attachment on
  // display, then on every following one it takes.
  DecisionResult RestClicked();
  // Asks "Cancel anyway?"; on Yes the run ends and the window is asked to close.
  void CancelClicked();

  void FilesOpened() override;
  void MessageBegins(const MessageFound& message) override;
  void PartBegins(bool inForwardedMail) override;
  void PartHeaderRead(const std::optional<std::string>& name) override;
  void AttachmentOffered(const AttachmentFound& attachment) override;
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
  void TellSaveFailed(const std::string& path, const std::string& reason);
  void Tell(MessageKind kind, const std::string& caption, const std::string& text,
            MessageIcon icon);
  void ShowEndOfRun();
  void StartFolderRun(const std::string& folder);
  void ReadNameTemplate();

  WindowPort& window_;
  SettingsStore& settings_;
  ProcessingState state_{*this};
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
  std::unique_ptr<FolderRun> folder_;
};

}  // namespace vantrel
