/*
 * Shows a record's text in a modal window and returns once the user has closed it. The opening
 * call stores a pointer to the record before the modal run, because the creation handler reads the
 * text through it while building the two controls. The Done button just requests a close, and the
 * close-request handler is what ends the modal run. Destruction deletes the controls again, so the
 * same object can be opened repeatedly.
 */
#include "info_window.h"

#include "display_text.h"

namespace vantrel {

namespace {

constexpr int kInfoTextId = 101;
constexpr int kDoneId = 102;

// The edit box holds paragraphs; the record's CR LF line ends become its line breaks.
QString DisplayText(const std::string& text) {
  QString shown = kit::FromUtf8(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

}  // namespace

__InfoForm_Base::__InfoForm_Base() {
  Handlers(kit::EventKind::Creation).Add([this](const kit::Event&) { return HandleCreation(); });
  Handlers(kit::EventKind::CloseRequest).Add([this](const kit::Event&) {
    return HandleCloseRequest();
  });
  Handlers(kit::EventKind::Destruction).Add([this](const kit::Event&) {
    return HandleDestruction();
  });
}

__InfoForm_Base::~__InfoForm_Base() {
  delete textb_Info;
  delete cb_Done;
}

bool __InfoForm_Base::OpenInformationWindow(kit::Window* owner, InfoFormFDXStruct* text) {
  if (text == nullptr) {
    ownRecord_.text.clear();
    text = &ownRecord_;
  }
  textSource_ = text;
  // Success means that a result exists, whatever its value: closing ends the run with 0, which
  // still counts as true.
  const bool ran = RunModal("ID_InfoForm", owner).has_value();
  textSource_ = nullptr;
  return ran;
}

bool __InfoForm_Base::HandleCreation() {
  textb_Info = new kit::EditBox;
  cb_Done = new kit::PushButton;
  SetFont("10.MS Sans Serif");
  SetName("InfoForm");
  textb_Info->Bind(*this, kInfoTextId);
  cb_Done->Bind(*this, kDoneId);
  textb_Info->SetText(textSource_ != nullptr ? DisplayText(textSource_->text) : QString());
  textb_Info->SetName("textb_Info");
  textb_Info->SetAccessibleName(QStringLiteral("Help text"));
  cb_Done->SetReleased();
  cb_Done->SetName("cb_Done");
  doneToken_ = cb_Done->ClickHandlers().Add([this](const kit::Event&) { return DoneClicked(); });
  Show();
  return false;
}

bool __InfoForm_Base::HandleCloseRequest() {
  EndModal(0);
  return true;
}

bool __InfoForm_Base::HandleDestruction() {
  // The token belongs to the button's own handler list, so it is removed before the button is
  // deleted.
  if (cb_Done != nullptr) cb_Done->ClickHandlers().Remove(doneToken_);
  delete textb_Info;
  delete cb_Done;
  // The destructor deletes both pointers too; nulling them here makes that second delete harmless.
  textb_Info = nullptr;
  cb_Done = nullptr;
  textSource_ = nullptr;
  return false;
}

bool __InfoForm_Base::DoneClicked() {
  RequestClose();
  return false;
}

}  // namespace vantrel
