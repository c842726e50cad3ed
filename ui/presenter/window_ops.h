// Groups of the main window's controls switched together.
#pragma once

#include "window_port.h"

namespace vantrel {

void ShowDecisionControls(WindowPort& window, bool on);
void ShowResizeControls(WindowPort& window, bool on);

}  // namespace vantrel
