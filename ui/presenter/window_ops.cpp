/*
 * Enables and shows a set of controls, or disables and hides it, in one call. While the decision
 * controls are off, label_Wait is shown in their place.
 */
#include "window_ops.h"

namespace vantrel {

void ShowDecisionControls(WindowPort& window, bool on) {
  static constexpr Control kDecision[] = {Control::optb_Detach, Control::optb_Delete,
                                          Control::optb_Retain, Control::cb_DoIt, Control::cb_Rest};
  for (Control c : kDecision) window.SetEnabled(c, on);
  for (Control c : kDecision) window.SetVisible(c, on);
  window.SetVisible(Control::label_Wait, !on);
}

void ShowResizeControls(WindowPort& window, bool on) {
  // Only the button is enabled or disabled; the slider, its labels and the frame merely change
  // visibility.
  window.SetEnabled(Control::cb_Resize, on);
  static constexpr Control kResize[] = {Control::groupb_Resize, Control::label_Larger,
                                        Control::label_Smaller, Control::slider,
                                        Control::cb_Resize};
  for (Control c : kResize) window.SetVisible(c, on);
}

}  // namespace vantrel
