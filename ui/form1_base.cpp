#include "form1_base.h"

#include <QPalette>
#include <QToolBar>

#include "application.h"
#include "display_text.h"
#include "platform.h"

namespace vantrel {

namespace {

constexpr std::uint32_t kFileDialogFlags = 0x8002C;  // explorer style, no read-only box, keep dir

// Where both file dialogs start until the run or a save gives them a folder.
QString InitialFolder() {
  return kit::FromUtf8(platform::DefaultDialogFolder("C:\\"));
}

const char* const kHelpFile = "D:\\OrsolimV9\\Help.txt";
const char* const kToolbarData = "ID_Form1_toolb_data";

// Font, fits-content sizing and name, as every control gets them at creation.
void SetUp(kit::Control* control, const char* name) {
  control->SetTemplateFont();
  if (control->Template() != nullptr && control->Template()->Has("fit-content")) {
    control->FitContent();
  }
  control->SetName(name);
}

// Binding goes through the list in member order and must meet the template's ids in
// ascending order (the toolbar, made by code, has none).
constexpr bool IdsAscendInMemberOrder() {
  constexpr int kIds[] = {
#define VANTREL_CONTROL_ID(member, id, kind) id,
      VANTREL_MAIN_WINDOW_CONTROLS(VANTREL_CONTROL_ID)
#undef VANTREL_CONTROL_ID
  };
  int last = 0;
  for (const int id : kIds) {
    if (id == 0) continue;
    if (id <= last) return false;
    last = id;
  }
  return true;
}
static_assert(IdsAscendInMemberOrder());

// The controls made by code (id 0 in the list), placed in dialog units as the template's:
// "Rest…" below "Cancel" in the "What to do" frame, the rest's progress line below that
// frame, beside the count.
const kit::ControlTemplate kRestButton{
    0, kit::ControlKind::Button, "Rest…", 190, 262, 40, 11, "", {"tab-stop"}};
const kit::ControlTemplate kRestProgress{0, kit::ControlKind::Label, "", 45, 276, 305, 10, "", {}};

template <typename T>
void DeleteMember(T*& member) {
  delete member;
  member = nullptr;
}

}  // namespace

__Form1_Base::__Form1_Base() {
  creationToken_ = Handlers(kit::EventKind::Creation).Add([this](const kit::Event&) {
    return HandleCreation();
  });
  closeToken_ = Handlers(kit::EventKind::CloseRequest).Add([this](const kit::Event&) {
    return HandleClose();
  });
  destructionToken_ = Handlers(kit::EventKind::Destruction).Add([this](const kit::Event&) {
    return HandleDestruction();
  });
}

__Form1_Base::~__Form1_Base() {
  Handlers(kit::EventKind::Creation).Remove(creationToken_);
  Handlers(kit::EventKind::CloseRequest).Remove(closeToken_);
  Handlers(kit::EventKind::Destruction).Remove(destructionToken_);
  DeleteMembers();
}

bool __Form1_Base::HandleCreation() {
  CentreOnWorkArea();
  CreateMembers();
  if (!ConfigureMainWindowControls()) {
    Destroy();
    return false;
  }
  const bool result = OnMembersReady();
  Show();
  return result;
}

bool __Form1_Base::HandleClose() {
  Destroy();
  if (kit::MainWindow() == this) kit::PostQuitMessage(0);
  return true;
}

bool __Form1_Base::HandleDestruction() {
  Unwire();
  DeleteMembers();
  return false;
}

void __Form1_Base::CreateMembers() {
  dlg_OpenMail = new kit::FileDialog(kit::FileDialogMode::Open);
#define VANTREL_CREATE_CONTROL(member, id, kind) \
  member = new kit::kind;                        \
  CreateMembersAfter(Control::member);
  VANTREL_MAIN_WINDOW_CONTROLS(VANTREL_CREATE_CONTROL)
#undef VANTREL_CREATE_CONTROL
}

// The members that are no controls, right after the control they follow in member order.
void __Form1_Base::CreateMembersAfter(Control control) {
  switch (control) {
    case Control::groupb_Resize:
      dlg_SaveAttachment = new kit::FileDialog(kit::FileDialogMode::Save);
      break;
    case Control::toolb:
      toolb_Buttons = new kit::ToolbarButtons;
      info_Window = new InfoForm;
      break;
    case Control::label_Wait:
      msgb_Prompt = new kit::MessageBox;
      break;
    default:
      break;
  }
}

void __Form1_Base::DeleteMembers() {
  DeleteMember(dlg_OpenMail);
#define VANTREL_DELETE_CONTROL(member, id, kind) \
  DeleteMember(member);                          \
  DeleteMembersAfter(Control::member);
  VANTREL_MAIN_WINDOW_CONTROLS(VANTREL_DELETE_CONTROL)
#undef VANTREL_DELETE_CONTROL
}

void __Form1_Base::DeleteMembersAfter(Control control) {
  switch (control) {
    case Control::groupb_Resize:
      DeleteMember(dlg_SaveAttachment);
      break;
    case Control::toolb:
      DeleteMember(toolb_Buttons);
      DeleteMember(info_Window);
      break;
    case Control::label_Wait:
      DeleteMember(msgb_Prompt);
      break;
    default:
      break;
  }
}

bool __Form1_Base::BindMember(kit::Control& control, int id) {
  if (id != 0) return control.Bind(*this, id);
  if (&control == cb_Rest) return control.Create(*this, kRestButton);
  return &control == label_RestProgress && control.Create(*this, kRestProgress);
}

// The toolbar is made by code where its place in the id order falls (between 130 and 133).
bool __Form1_Base::BindMember(kit::Toolbar& toolbar, int) {
  if (!toolbar.Create(*this)) return false;
  toolb_Buttons->Bind(*this, toolbar);
  toolb_Buttons->Load(kToolbarData);  // a missing image leaves the button out, nothing more
  return true;
}

void __Form1_Base::SetUpMember(kit::Control& control, const char* name) {
  SetUp(&control, name);
}

void __Form1_Base::SetUpMember(kit::PushButton& button, const char* name) {
  SetUp(&button, name);
  button.SetReleased();
}

void __Form1_Base::SetUpMember(kit::RadioButton& radio, const char* name) {
  SetUp(&radio, name);
  radio.SetChecked(&radio == optb_Retain);
}

void __Form1_Base::SetUpMember(kit::TrackBar& trackbar, const char* name) {
  SetUp(&trackbar, name);
  trackbar.SetRange(0, 3);
  trackbar.SetPageSize(20);
  trackbar.SetPosition(1);
  trackbar.SetTickFrequency(1);
  trackbar.SetTextColour(trackbar.Widget()->palette().color(QPalette::Active, QPalette::Highlight));
}

// The bitmap comes first: the button fits its content to it.
void __Form1_Base::SetUpMember(kit::BitmapButton& button, const char* name) {
  button.SetTemplateBitmap();
  SetUp(&button, name);
}

void __Form1_Base::SetUpMember(kit::Toolbar& toolbar, const char* name) {
  toolbar.SetToolTip(QStringLiteral("Help"));
  toolbar.SetName(name);
  toolbar.Repaint();
}

void __Form1_Base::ConfigureMembersAfter(Control control) {
  switch (control) {
    case Control::groupb_Resize:
      dlg_SaveAttachment->SetOwner(this);
      dlg_SaveAttachment->SetFlags(kFileDialogFlags);
      dlg_SaveAttachment->SetInitialFolder(InitialFolder());
      // The title is spelt so on purpose; it is the window's given text, not a typo to fix.
      dlg_SaveAttachment->SetTitle(QStringLiteral("Save Attechment File"));
      break;
    case Control::label_Wait:
      msgb_Prompt->SetOwner(this);
      break;
    default:
      break;
  }
}

bool __Form1_Base::ConfigureMainWindowControls() {
  SetFont("8.MS Sans Serif");
  SetHelpFile(kHelpFile);
  SetToolTip(QStringLiteral("Help"));
  SetName("Form1");

  // The template's controls in id order, which is their member order.
  bool bound = true;
#define VANTREL_BIND_CONTROL(member, id, kind) bound = bound && BindMember(*member, id);
  VANTREL_MAIN_WINDOW_CONTROLS(VANTREL_BIND_CONTROL)
#undef VANTREL_BIND_CONTROL
  if (!bound) return false;

  dlg_OpenMail->SetOwner(this);
  dlg_OpenMail->SetFlags(kFileDialogFlags);
  dlg_OpenMail->SetInitialFolder(InitialFolder());
  dlg_OpenMail->SetTitle(QStringLiteral("Open Mail File"));

#define VANTREL_SET_UP_CONTROL(member, id, kind) \
  SetUpMember(*member, #member);                 \
  ConfigureMembersAfter(Control::member);
  VANTREL_MAIN_WINDOW_CONTROLS(VANTREL_SET_UP_CONTROL)
#undef VANTREL_SET_UP_CONTROL
  return true;
}

}  // namespace vantrel
