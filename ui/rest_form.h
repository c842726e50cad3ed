// The dialog of the offer at a stop: the action for the rest of the mail file (Detach, Delete
// or Keep) and the filter that chooses the attachments it is carried out on, "larger than"
// in KB and a list of extensions, and the name template Detach files them by. A modal window from
// the template "ID_RestForm", rebuilt at every opening.
#pragma once

#include <memory>
#include <optional>

#include "controls.h"
#include "window.h"
#include "window_port.h"

namespace vantrel {

class RestForm final : public kit::Window {
 public:
  RestForm();
  ~RestForm() override;

  // Shows `preset` in the modal window owned by `owner`; the fields at OK, no value at
  // Cancel, Escape or the close box.
  std::optional<RestFields> Ask(kit::Window* owner, const RestFields& preset);

 private:
  bool HandleCreation();
  bool HandleDestruction();
  kit::RadioButton& RadioFor(DecisionChoice choice) const;

  // While the window is open; null otherwise.
  struct Controls {
    kit::RadioButton optb_RestDetach, optb_RestDelete, optb_RestKeep;
    kit::Label label_LargerThan;
    kit::EditBox textb_LargerThan;
    kit::Label label_Extensions;
    kit::EditBox textb_Extensions;
    kit::Label label_NameTemplate;
    kit::EditBox textb_NameTemplate;
    kit::PushButton cb_RestOk, cb_RestCancel;
  };
  std::unique_ptr<Controls> controls_;

  RestFields fields_;
  bool accepted_ = false;
};

}  // namespace vantrel
