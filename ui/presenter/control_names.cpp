/*
 * Gives a control's member name as text, from a table generated out of the control list; a value
 * outside it gives an empty string.
 */
#include <iterator>

#include "window_port.h"

namespace vantrel {

const char* ControlName(Control control) {
  static constexpr const char* kNames[] = {
#define VANTREL_CONTROL_NAME(member, id, kind) #member,
      VANTREL_MAIN_WINDOW_CONTROLS(VANTREL_CONTROL_NAME)
#undef VANTREL_CONTROL_NAME
  };
  static_assert(std::size(kNames) == kControlCount);
  const int index = static_cast<int>(control);
  return index >= 0 && index < kControlCount ? kNames[index] : "";
}

}  // namespace vantrel
