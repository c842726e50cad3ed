// The main window's base layer: the window from "ID_Form1", its 44 member objects in their
// declaration order, the creation-time configuration and the three base handlers (creation,
// the second close-request handler, destruction).
#pragma once

#include "controls.h"
#include "dialogs.h"
#include "info_window.h"
#include "window.h"
#include "window_port.h"

namespace vantrel {

// The generated layer keeps its given name, reserved identifier and all: other code and
// tests know the window by it.
class __Form1_Base : public kit::Window {
 public:
  __Form1_Base();
  ~__Form1_Base() override;

  // Member order: dlg_OpenMail, then the controls of the list in presenter/window_port.h with
  // the members that are no controls in their places among them (form1_base.cpp,
  // CreateMembersAfter): dlg_SaveAttachment after groupb_Resize, toolb_Buttons and
  // info_Window after toolb, msgb_Prompt after label_Wait.
  kit::FileDialog* dlg_OpenMail = nullptr;
#define VANTREL_DECLARE_CONTROL(member, id, kind) kit::kind* member = nullptr;
  VANTREL_MAIN_WINDOW_CONTROLS(VANTREL_DECLARE_CONTROL)
#undef VANTREL_DECLARE_CONTROL
  kit::FileDialog* dlg_SaveAttachment = nullptr;
  kit::ToolbarButtons* toolb_Buttons = nullptr;
  InfoForm* info_Window = nullptr;
  kit::MessageBox* msgb_Prompt = nullptr;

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
  void CreateMembersAfter(Control control);
  void DeleteMembers();
  void DeleteMembersAfter(Control control);
  bool BindMember(kit::Control& control, int id);
  bool BindMember(kit::Toolbar& toolbar, int id);
  // Font, fits-content sizing, name and the kind's own settings, as set at creation.
  void SetUpMember(kit::Control& control, const char* name);
  void SetUpMember(kit::PushButton& button, const char* name);
  void SetUpMember(kit::RadioButton& radio, const char* name);
  void SetUpMember(kit::TrackBar& trackbar, const char* name);
  void SetUpMember(kit::BitmapButton& button, const char* name);
  void SetUpMember(kit::Toolbar& toolbar, const char* name);
  void ConfigureMembersAfter(Control control);

  kit::EventHandlers::Token creationToken_ = 0;
  kit::EventHandlers::Token closeToken_ = 0;
  kit::EventHandlers::Token destructionToken_ = 0;
};

}  // namespace vantrel
