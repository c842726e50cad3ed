/*
 * Connects the run presenter to the window in both directions. The presenter's requests arrive
 * through the WindowPort methods, which turn a Control id into a control object and UTF-8 text
 * into the toolkit's strings. Clicks go the other way through the handlers that Wire adds, and
 * those on the choices, "Do it" and "Rest" reach the presenter only while the run waits.
 * OnMembersReady sets all this up and then starts the run; Unwire takes the handlers off again
 * before the base layer deletes the controls. Whatever may change the run state or "Do it" is
 * followed by UpdateDefaultButton.
 */
#include "form1.h"

#include <QFile>

#include "account_dialog.h"
#include "busy_indicator_accessible.h"
#include "child_tnef_reader.h"
#include "display_text.h"
#include "embedded_resources.h"
#include "help_text.h"
#include "rest_form.h"
#include "restore_actions.h"
#include "settings_dialog.h"
#include "settings_file.h"

namespace vantrel {

namespace {

// Paths leave as the bytes Qt uses for file names in the current locale, unlike captions and
// texts, which cross this boundary as UTF-8.
std::string ToPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

kit::MessageBoxIcon ToKitIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error:
      return kit::MessageBoxIcon::Error;
    case MessageIcon::Information:
      return kit::MessageBoxIcon::Information;
    case MessageIcon::Warning:
      return kit::MessageBoxIcon::Warning;
    case MessageIcon::None:
      break;
  }
  return kit::MessageBoxIcon::None;
}

}  // namespace

// The initialisers rely on the member order in the header: settings_ comes before presenter_ and
// previewDir_ before preview_, so each reference handed over names an object that already exists,
// and that outlives its user on destruction.
Form1::Form1(const Form1Options& options)
    : pathToOpen_(options.pathToOpen.empty() ? std::nullopt
                                             : std::optional<std::string>(options.pathToOpen)),
      settings_(std::make_unique<IniSettingsStore>(
          options.programDirectory.empty() ? ProgramDirectory() : options.programDirectory)),
      preview_(*this, *this, previewDir_),
      presenter_(*this, *settings_) {
  // A winmail.dat is offered as the files it holds.
  presenter_.State().Options.TnefFiles = tnef::MakeTnefReader();
}

Form1::~Form1() = default;

kit::Control* Form1::ControlFor(Control control) const {
  switch (control) {
// Each entry of the control list becomes one case, for example "case Control::slider: return
// slider;", so a control added to the list is found here without further edits. The member may
// still be null.
#define VANTREL_CONTROL_CASE(member, id, kind) \
  case Control::member:                        \
    return member;
    VANTREL_MAIN_WINDOW_CONTROLS(VANTREL_CONTROL_CASE)
#undef VANTREL_CONTROL_CASE
  }
  return nullptr;
}

void Form1::SetText(Control control, std::string_view text) {
  if (kit::Control* target = ControlFor(control)) target->SetText(kit::FromUtf8(text));
}

void Form1::SetVisible(Control control, bool visible) {
  kit::Control* target = ControlFor(control);
  if (target == nullptr) return;
  target->SetVisible(visible);
  // The count box takes its accessible name from whichever of these two labels is visible, so
  // showing or hiding either one means naming it again.
  if (control == Control::label_Processed || control == Control::label_InProcess) {
    NameCountBox();
  } else if (control == Control::cb_DoIt) {
    UpdateDefaultButton();
  } else if (control == Control::pictbttn_Timer) {
    kit::AnnounceBusyChange(target->Widget());
  }
}

void Form1::SetEnabled(Control control, bool enabled) {
  if (kit::Control* target = ControlFor(control)) target->SetEnabled(enabled);
  if (control == Control::cb_DoIt) UpdateDefaultButton();
}

void Form1::SetChecked(Control control, bool checked) {
  // The cast gives null both for a control that does not exist and for one that is no radio
  // button; either way the call does nothing.
  if (auto* radio = dynamic_cast<kit::RadioButton*>(ControlFor(control))) {
    radio->SetChecked(checked);
  }
}

void Form1::SetTitle(std::string_view title) {
  kit::Window::SetTitle(kit::FromUtf8(title));
}

void Form1::RepaintNow() {
  kit::Window::RepaintNow();
}

// The step runs from the message loop, not inside this call. It may change the run state without
// touching "Do it", hence the update after it.
void Form1::Later(std::function<void()> step) {
  kit::Window::Post([this, step = std::move(step)] {
    step();
    UpdateDefaultButton();
  });
}

void Form1::ArrangeForRun() {
  if (!Exists() || label_InProcess == nullptr) return;
  // A later run arranges from the layout the first one started with, at the size chosen since.
  const QSize chosen = Widget()->size();
  // Geometry is remembered at the end of the first arrangement, so an empty list marks the first
  // run. Later runs go back to the base size first; otherwise the positions read below would come
  // from a resized window.
  const bool again = !baseGeometry_.empty();
  if (again) {
    Widget()->resize(baseSize_);
    LayOut();
  }
  const QRect processed = label_Processed->Geometry();
  label_InProcess->Move(processed.x(), processed.y());

  const QRect timer = pictbttn_Timer->Geometry();
  // Half the timer's width, not its height, is added: a timer at y 100 and 40 wide puts the label
  // at y 120.
  label_NoImage->Move(timer.x(), timer.y() + timer.width() / 2);

  const QRect middle = optb_Delete->Geometry();
  label_Wait->Move(middle.x() + 15, middle.y());

  label_Wait->SetVisible(false);
  label_RestProgress->SetVisible(false);
  label_Included->SetVisible(false);
  label_Processed->SetVisible(false);
  label_InProcess->SetVisible(true);
  pictbttn_Timer->SetVisible(false);

  // The lines above call the controls directly and so bypass Form1::SetVisible, which would have
  // renamed the count box.
  NameCountBox();

  const QRect resize = groupb_Resize->Geometry();
  // The window ends 40 below the resize frame: a frame at y 300 with height 60 gives an outer
  // height of 400.
  SetOuterHeight(resize.y() + resize.height() + 40);
  // The layout must be remembered before the chosen size is restored and the window fitted to the
  // screen, or the base for later runs would be the altered size.
  RememberRunLayout();
  if (again) Widget()->resize(chosen);
  FitOnScreen();
  Show();
}

void Form1::SetBusyFrame(int bitmapId) {
  if (pictbttn_Timer == nullptr) return;
  auto frame = busyFrames_.find(bitmapId);
  // Id 3 loads "bitmaps/busy3.bmp". Whatever the load returns is kept, so a repeated id does not
  // read the file again.
  if (frame == busyFrames_.end()) {
    const auto file = resources::Get("bitmaps/busy" + std::to_string(bitmapId) + ".bmp");
    frame = busyFrames_.emplace(bitmapId, kit::ButtonBitmap::FromFile(file)).first;
  }
  pictbttn_Timer->SetBitmap(frame->second);
}

void Form1::ShowBitmapPreview(const std::vector<std::uint8_t>& data) {
  preview_.ShowBitmap(data);
}

void Form1::ShowJpegPreview(const std::vector<std::uint8_t>& data) {
  preview_.ShowJpeg(data);
}

std::optional<std::string> Form1::AskOpenFile(const FileDialogRequest& request) {
  if (dlg_OpenMail == nullptr) return std::nullopt;
  dlg_OpenMail->SetTitle(kit::FromUtf8(request.title));
  dlg_OpenMail->SetInitialFolder(kit::FromUtf8(request.initialFolder));
  // The dialog object is reused, so the previous request's folder callback is cleared first. The
  // new one is copied into the lambda and does not depend on the request staying alive.
  dlg_OpenMail->SetFolderChoice(nullptr);
  if (request.opensFolder) {
    dlg_OpenMail->SetFolderChoice(
        [opens = request.opensFolder](const QString& folder) { return opens(ToPath(folder)); });
  }
  const auto path = dlg_OpenMail->Show();
  if (!path) return std::nullopt;
  return ToPath(*path);
}

std::optional<std::string> Form1::AskSaveFile(const FileDialogRequest& request) {
  if (dlg_SaveAttachment == nullptr) return std::nullopt;
  dlg_SaveAttachment->SetTitle(kit::FromUtf8(request.title));
  // Unlike the open dialog, an empty folder here leaves the one the dialog already has.
  if (!request.initialFolder.empty()) {
    dlg_SaveAttachment->SetInitialFolder(kit::FromUtf8(request.initialFolder));
  }
  dlg_SaveAttachment->SetProposedName(kit::FromUtf8(request.proposedName));
  // One file type named by the extension of the name (after its last dot); its pattern lists the
  // files with that extension (the bare extension as a pattern would list only a file of that very
  // name).
  const QString extension = kit::FromUtf8(request.filterPattern);
  // A pattern of "pdf" becomes "*.pdf"; an empty one becomes "*", which lists all files.
  dlg_SaveAttachment->SetFilter(extension,
                                extension.isEmpty() ? QStringLiteral("*") : "*." + extension);
  const auto path = dlg_SaveAttachment->Show();
  if (!path) return std::nullopt;
  return ToPath(*path);
}

MessageAnswer Form1::ShowMessage(const MessageRequest& request) {
  if (msgb_Prompt == nullptr) return MessageAnswer::No;
  const kit::MessageBoxButtons buttons =
      request.buttons == MessageButtons::YesNo       ? kit::MessageBoxButtons::YesNo
      : request.buttons == MessageButtons::ThreeWays ? kit::MessageBoxButtons::ThreeWays
                                                     : kit::MessageBoxButtons::Ok;
  msgb_Prompt->SetStyle(buttons, ToKitIcon(request.icon));
  msgb_Prompt->SetCaption(kit::FromUtf8(request.caption));
  msgb_Prompt->SetText(kit::FromUtf8(request.text));
  QStringList choices;
  for (const std::string& choice : request.choices) choices.push_back(kit::FromUtf8(choice));
  // Set on each call, even when empty, so that the choices of an earlier message do not stay in
  // the shared box.
  msgb_Prompt->SetChoices(choices);
  switch (msgb_Prompt->Show()) {
    case kit::MessageBoxAnswer::Yes:
      return MessageAnswer::Yes;
    case kit::MessageBoxAnswer::No:
      return MessageAnswer::No;
    case kit::MessageBoxAnswer::Cancel:
      return MessageAnswer::Cancel;
    case kit::MessageBoxAnswer::Ok:
      break;
  }
  return MessageAnswer::Ok;
}

std::optional<RestFields> Form1::AskRest(const RestFields& preset) {
  RestForm form;
  return form.Ask(this, preset);
}

void Form1::RequestClose() {
  kit::Window::RequestClose();
}

void Form1::SetPicture(const QImage& image) {
  if (pictb_1 == nullptr) return;
  shownPicture_ = image;
  pictb_1->SetImage(image);
  // The name is built from the file field's text at this moment, so that field must be filled
  // before the picture is set.
  NamePicture(image);
}

bool Form1::OnMembersReady() {
  DescribeControls();
  Wire();
  OfferAccountsAction(Widget());
  // The cast holds because the constructor always creates an IniSettingsStore; giving settings_
  // another type means changing this line too.
  OfferSettingsAction(Widget(), static_cast<IniSettingsStore&>(*settings_));
  OfferRestoreActions(Widget(), presenter_);
  // Handlers are in place before the run starts, so a click that follows finds them. The base
  // layer shows the window after this method returns.
  presenter_.StartRun(pathToOpen_);
  UpdateDefaultButton();
  return false;
}

// A click in any other run state is dropped. The action is a plain function pointer, so the
// lambdas passed in cannot capture and get the presenter as their argument.
bool Form1::WhileWaiting(void (*action)(RunPresenter&)) {
  if (State().State == RunState::Waiting) action(presenter_);
  UpdateDefaultButton();
  return false;
}

void Form1::Wire() {
  // Each handler is recorded with its list and token, because Unwire can remove only what was
  // added through here.
  const auto add = [this](kit::EventHandlers& list, kit::EventHandlers::Handler handler) {
    wiring_.push_back({&list, list.Add(std::move(handler))});
  };
  add(Handlers(kit::EventKind::Resize), [this](const kit::Event&) {
    LayOut();
    return false;
  });
  // Registered after the base layer's close handler, so it is called first.
  add(Handlers(kit::EventKind::CloseRequest), [this](const kit::Event&) {
    kit::Window::RequestClose();
    return false;
  });
  add(cb_Resize->ClickHandlers(), [this](const kit::Event&) {
    // The slider is read at the click; moving it has no handler here. The base layer sets its
    // range to 0 to 3.
    preview_.ResizeClicked(slider->Position());
    return false;
  });
  add(optb_Detach->ClickHandlers(), [this](const kit::Event&) {
    return WhileWaiting([](RunPresenter& p) { p.ChoiceClicked(DecisionChoice::Detach); });
  });
  add(optb_Delete->ClickHandlers(), [this](const kit::Event&) {
    return WhileWaiting([](RunPresenter& p) { p.ChoiceClicked(DecisionChoice::Delete); });
  });
  add(optb_Retain->ClickHandlers(), [this](const kit::Event&) {
    return WhileWaiting([](RunPresenter& p) { p.ChoiceClicked(DecisionChoice::Keep); });
  });
  add(cb_DoIt->ClickHandlers(),
      [this](const kit::Event&) { return WhileWaiting([](RunPresenter& p) { p.DoItClicked(); }); });
  add(cb_Rest->ClickHandlers(),
      [this](const kit::Event&) { return WhileWaiting([](RunPresenter& p) { p.RestClicked(); }); });
  add(toolb->ClickHandlers(), [this](const kit::Event&) { return HelpClicked(); });
  add(cb_Cancel->ClickHandlers(), [this](const kit::Event&) {
    // While the rest goes on by itself the state need not be Waiting, so the stop is sent
    // directly; WhileWaiting could drop it.
    if (presenter_.RunsByItself()) {
      presenter_.StopClicked();
      return false;
    }
    return WhileWaiting([](RunPresenter& p) { p.CancelClicked(); });
  });
}

void Form1::Unwire() {
  // The click lists belong to the controls, so this has to run before those are deleted. Clearing
  // the records makes a second call do nothing.
  for (const Wiring& wire : wiring_) wire.list->Remove(wire.token);
  wiring_.clear();
}

bool Form1::HelpClicked() {
  InfoFormFDXStruct text{HelpText};
  info_Window->OpenInformationWindow(this, &text);
  return false;
}

}  // namespace vantrel
