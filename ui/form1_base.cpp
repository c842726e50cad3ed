#include "form1_base.h"

#include <QDir>
#include <QPalette>
#include <QToolBar>

#include "application.h"

namespace vantrel {

namespace {

constexpr std::uint32_t kFileDialogFlags = 0x8002C;  // explorer style, no read-only box, keep dir

// Where both file dialogs start until the run or a save gives them a folder: the system
// drive's root on Windows, the user's home elsewhere.
QString InitialFolder() {
#ifdef _WIN32
  return QStringLiteral("C:\\");
#else
  return QDir::homePath() + '/';
#endif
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
  textb_MailsProcessed = new kit::EditBox;
  label_Processed = new kit::Label;
  label_File = new kit::Label;
  TextbFile = new kit::EditBox;
  TextbDate = new kit::EditBox;
  TextbSender = new kit::EditBox;
  TextbSubject = new kit::EditBox;
  label_Date = new kit::Label;
  label_Sender = new kit::Label;
  label_Subject = new kit::Label;
  TextbRecipient = new kit::EditBox;
  label_Recipient = new kit::Label;
  pictb_1 = new kit::PictureBox;
  cb_Resize = new kit::PushButton;
  slider = new kit::TrackBar;
  label_Smaller = new kit::Label;
  label_Larger = new kit::Label;
  groupb_Resize = new kit::GroupBox;
  dlg_SaveAttachment = new kit::FileDialog(kit::FileDialogMode::Save);
  groupb_WhatToDo = new kit::GroupBox;
  optb_Detach = new kit::RadioButton;
  optb_Delete = new kit::RadioButton;
  optb_Retain = new kit::RadioButton;
  groupb_ToDoChoice = new kit::GroupBox;
  cb_DoIt = new kit::PushButton;
  pictbttn_Timer = new kit::BitmapButton;
  label_Included = new kit::Label;
  groupb_1 = new kit::GroupBox;
  label_NoImage = new kit::Label;
  toolb = new kit::Toolbar;
  toolb_Buttons = new kit::ToolbarButtons;
  info_Window = new InfoForm;
  label_Wait = new kit::Label;
  msgb_Prompt = new kit::MessageBox;
  label_InProcess = new kit::Label;
  cb_Cancel = new kit::PushButton;
  TextbMailSize = new kit::EditBox;
  label_Size = new kit::Label;
  TextbFileSize = new kit::EditBox;
  label_MailSize = new kit::Label;
  label_FileSize = new kit::Label;
}

void __Form1_Base::DeleteMembers() {
  DeleteMember(dlg_OpenMail);
  DeleteMember(textb_MailsProcessed);
  DeleteMember(label_Processed);
  DeleteMember(label_File);
  DeleteMember(TextbFile);
  DeleteMember(TextbDate);
  DeleteMember(TextbSender);
  DeleteMember(TextbSubject);
  DeleteMember(label_Date);
  DeleteMember(label_Sender);
  DeleteMember(label_Subject);
  DeleteMember(TextbRecipient);
  DeleteMember(label_Recipient);
  DeleteMember(pictb_1);
  DeleteMember(cb_Resize);
  DeleteMember(slider);
  DeleteMember(label_Smaller);
  DeleteMember(label_Larger);
  DeleteMember(groupb_Resize);
  DeleteMember(dlg_SaveAttachment);
  DeleteMember(groupb_WhatToDo);
  DeleteMember(optb_Detach);
  DeleteMember(optb_Delete);
  DeleteMember(optb_Retain);
  DeleteMember(groupb_ToDoChoice);
  DeleteMember(cb_DoIt);
  DeleteMember(pictbttn_Timer);
  DeleteMember(label_Included);
  DeleteMember(groupb_1);
  DeleteMember(label_NoImage);
  DeleteMember(toolb);
  DeleteMember(toolb_Buttons);
  DeleteMember(info_Window);
  DeleteMember(label_Wait);
  DeleteMember(msgb_Prompt);
  DeleteMember(label_InProcess);
  DeleteMember(cb_Cancel);
  DeleteMember(TextbMailSize);
  DeleteMember(label_Size);
  DeleteMember(TextbFileSize);
  DeleteMember(label_MailSize);
  DeleteMember(label_FileSize);
}

bool __Form1_Base::ConfigureMainWindowControls() {
  SetFont("8.MS Sans Serif");
  SetHelpFile(kHelpFile);
  SetToolTip(QStringLiteral("Help"));
  SetName("Form1");

  // The template's controls, in id order, with the toolbar between 130 and 133.
  bool bound = textb_MailsProcessed->Bind(*this, 102) && label_Processed->Bind(*this, 103) &&
               label_File->Bind(*this, 104) && TextbFile->Bind(*this, 105) &&
               TextbDate->Bind(*this, 106) && TextbSender->Bind(*this, 107) &&
               TextbSubject->Bind(*this, 108) && label_Date->Bind(*this, 109) &&
               label_Sender->Bind(*this, 110) && label_Subject->Bind(*this, 111) &&
               TextbRecipient->Bind(*this, 112) && label_Recipient->Bind(*this, 113) &&
               pictb_1->Bind(*this, 114) && cb_Resize->Bind(*this, 115) &&
               slider->Bind(*this, 116) && label_Smaller->Bind(*this, 117) &&
               label_Larger->Bind(*this, 118) && groupb_Resize->Bind(*this, 119) &&
               groupb_WhatToDo->Bind(*this, 121) && optb_Detach->Bind(*this, 122) &&
               optb_Delete->Bind(*this, 123) && optb_Retain->Bind(*this, 124) &&
               groupb_ToDoChoice->Bind(*this, 125) && cb_DoIt->Bind(*this, 126) &&
               pictbttn_Timer->Bind(*this, 127) && label_Included->Bind(*this, 128) &&
               groupb_1->Bind(*this, 129) && label_NoImage->Bind(*this, 130);
  bound = bound && toolb->Create(*this);
  if (bound) {
    toolb_Buttons->Bind(*this, *toolb);
    toolb_Buttons->Load(kToolbarData);  // a missing image leaves the button out, nothing more
  }
  bound = bound && label_Wait->Bind(*this, 133) && label_InProcess->Bind(*this, 135) &&
          cb_Cancel->Bind(*this, 136) && TextbMailSize->Bind(*this, 137) &&
          label_Size->Bind(*this, 138) && TextbFileSize->Bind(*this, 139) &&
          label_MailSize->Bind(*this, 140) && label_FileSize->Bind(*this, 141);
  if (!bound) return false;

  dlg_OpenMail->SetOwner(this);
  dlg_OpenMail->SetFlags(kFileDialogFlags);
  dlg_OpenMail->SetInitialFolder(InitialFolder());
  dlg_OpenMail->SetTitle(QStringLiteral("Open Mail File"));

  SetUp(textb_MailsProcessed, "textb_MailsProcessed");
  SetUp(label_Processed, "label_Processed");
  SetUp(label_File, "label_File");
  SetUp(TextbFile, "TextbFile");
  SetUp(TextbDate, "TextbDate");
  SetUp(TextbSender, "TextbSender");
  SetUp(TextbSubject, "TextbSubject");
  SetUp(label_Date, "label_Date");
  SetUp(label_Sender, "label_Sender");
  SetUp(label_Subject, "label_Subject");
  SetUp(TextbRecipient, "TextbRecipient");
  SetUp(label_Recipient, "label_Recipient");
  SetUp(pictb_1, "pictb_1");
  SetUp(cb_Resize, "cb_Resize");
  cb_Resize->SetReleased();
  SetUp(slider, "slider");
  slider->SetRange(0, 3);
  slider->SetPageSize(20);
  slider->SetPosition(1);
  slider->SetTickFrequency(1);
  slider->SetTextColour(slider->Widget()->palette().color(QPalette::Active, QPalette::Highlight));
  SetUp(label_Smaller, "label_Smaller");
  SetUp(label_Larger, "label_Larger");
  SetUp(groupb_Resize, "groupb_Resize");
  dlg_SaveAttachment->SetOwner(this);
  dlg_SaveAttachment->SetFlags(kFileDialogFlags);
  dlg_SaveAttachment->SetInitialFolder(InitialFolder());
  dlg_SaveAttachment->SetTitle(QStringLiteral("Save Attechment File"));
  SetUp(groupb_WhatToDo, "groupb_WhatToDo");
  SetUp(optb_Detach, "optb_Detach");
  SetUp(optb_Delete, "optb_Delete");
  SetUp(optb_Retain, "optb_Retain");
  optb_Detach->SetChecked(false);
  optb_Delete->SetChecked(false);
  optb_Retain->SetChecked(true);
  SetUp(groupb_ToDoChoice, "groupb_ToDoChoice");
  SetUp(cb_DoIt, "cb_DoIt");
  cb_DoIt->SetReleased();
  pictbttn_Timer->SetTemplateBitmap();
  SetUp(pictbttn_Timer, "pictbttn_Timer");
  SetUp(label_Included, "label_Included");
  SetUp(groupb_1, "groupb_1");
  SetUp(label_NoImage, "label_NoImage");
  toolb->SetToolTip(QStringLiteral("Help"));
  toolb->SetName("toolb");
  toolb->Repaint();
  SetUp(label_Wait, "label_Wait");
  msgb_Prompt->SetOwner(this);
  SetUp(label_InProcess, "label_InProcess");
  SetUp(cb_Cancel, "cb_Cancel");
  cb_Cancel->SetReleased();
  SetUp(TextbMailSize, "TextbMailSize");
  SetUp(label_Size, "label_Size");
  SetUp(TextbFileSize, "TextbFileSize");
  SetUp(label_MailSize, "label_MailSize");
  SetUp(label_FileSize, "label_FileSize");
  return true;
}

}  // namespace vantrel
