// The information window: a modal window from the template "ID_InfoForm" showing a text
// and a "Done" button. It is rebuilt from the template at every opening.
#pragma once

#include <string>

#include "controls.h"
#include "window.h"

namespace vantrel {

// The data record whose text the window shows.
struct InfoFormFDXStruct {
  std::string text;  // UTF-8, CR LF line ends
};

class __InfoForm_Base : public kit::Window {
 public:
  __InfoForm_Base();
  ~__InfoForm_Base() override;

  // Shows `text` (or, when null, this window's own record, emptied first) in the modal
  // window owned by `owner`; returns once it is closed. False when it could not be created.
  bool OpenInformationWindow(kit::Window* owner, InfoFormFDXStruct* text);

  // While the window is open; null otherwise.
  kit::EditBox* textb_Info = nullptr;
  kit::PushButton* cb_Done = nullptr;

 private:
  bool HandleCreation();
  bool HandleCloseRequest();
  bool HandleDestruction();
  bool DoneClicked();

  InfoFormFDXStruct ownRecord_;
  InfoFormFDXStruct* textSource_ = nullptr;
  kit::EventHandlers::Token doneToken_ = 0;
};

class InfoForm final : public __InfoForm_Base {};

}  // namespace vantrel
