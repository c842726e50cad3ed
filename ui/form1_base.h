// The main window's base layer: the window from "ID_Form1", its 42 member objects in their
// declaration order, the creation-time configuration and the three base handlers (creation,
// the second close-request handler, destruction).
#pragma once

#include "controls.h"
#include "dialogs.h"
#include "info_window.h"
#include "window.h"

namespace vantrel {

class __Form1_Base : public kit::Window {
 public:
  __Form1_Base();
  ~__Form1_Base() override;

  kit::FileDialog* dlg_OpenMail = nullptr;
  kit::EditBox* textb_MailsProcessed = nullptr;
  kit::Label* label_Processed = nullptr;
  kit::Label* label_File = nullptr;
  kit::EditBox* TextbFile = nullptr;
  kit::EditBox* TextbDate = nullptr;
  kit::EditBox* TextbSender = nullptr;
  kit::EditBox* TextbSubject = nullptr;
  kit::Label* label_Date = nullptr;
  kit::Label* label_Sender = nullptr;
  kit::Label* label_Subject = nullptr;
  kit::EditBox* TextbRecipient = nullptr;
  kit::Label* label_Recipient = nullptr;
  kit::PictureBox* pictb_1 = nullptr;
  kit::PushButton* cb_Resize = nullptr;
  kit::TrackBar* slider = nullptr;
  kit::Label* label_Smaller = nullptr;
  kit::Label* label_Larger = nullptr;
  kit::GroupBox* groupb_Resize = nullptr;
  kit::FileDialog* dlg_SaveAttachment = nullptr;
  kit::GroupBox* groupb_WhatToDo = nullptr;
  kit::RadioButton* optb_Detach = nullptr;
  kit::RadioButton* optb_Delete = nullptr;
  kit::RadioButton* optb_Retain = nullptr;
  kit::GroupBox* groupb_ToDoChoice = nullptr;
  kit::PushButton* cb_DoIt = nullptr;
  kit::BitmapButton* pictbttn_Timer = nullptr;
  kit::Label* label_Included = nullptr;
  kit::GroupBox* groupb_1 = nullptr;
  kit::Label* label_NoImage = nullptr;
  kit::Toolbar* toolb = nullptr;
  kit::ToolbarButtons* toolb_Buttons = nullptr;
  InfoForm* info_Window = nullptr;
  kit::Label* label_Wait = nullptr;
  kit::MessageBox* msgb_Prompt = nullptr;
  kit::Label* label_InProcess = nullptr;
  kit::PushButton* cb_Cancel = nullptr;
  kit::EditBox* TextbMailSize = nullptr;
  kit::Label* label_Size = nullptr;
  kit::EditBox* TextbFileSize = nullptr;
  kit::Label* label_MailSize = nullptr;
  kit::Label* label_FileSize = nullptr;

  // Binds the controls to the template and configures them; false when the template lacks
  // one of them or the toolbar cannot be made.
  bool ConfigureMainWindowControls();

 protected:
  // The rest of the creation event, after the members exist and are configured: wiring
  // and the start of the processing run. Its result is the creation event's.
  virtual bool OnMembersReady() = 0;
  // Removes what OnMembersReady wired; first step of the destruction.
  virtual void Unwire() = 0;

 private:
  bool HandleCreation();
  bool HandleClose();
  bool HandleDestruction();
  void CreateMembers();
  void DeleteMembers();

  kit::EventHandlers::Token creationToken_ = 0;
  kit::EventHandlers::Token closeToken_ = 0;
  kit::EventHandlers::Token destructionToken_ = 0;
};

}  // namespace vantrel
