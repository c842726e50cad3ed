// Event kinds and the data a window or control handler receives.
#pragma once

#include "handler_list.h"

namespace vantrel::kit {

class Window;
class Control;

// Resize: the window's surface has a new size (its controls are laid out by its handlers).
enum class EventKind { Creation, CloseRequest, Destruction, Click, Resize };

struct Event {
  EventKind kind;
  Window* window;   // the window the event belongs to
  Control* source;  // the control that raised it; null for window events
  int command = 0;  // toolbar clicks: the button's command number
};

// A handler returns true when it handled the event.
using EventHandlers = HandlerList<const Event&>;

}  // namespace vantrel::kit
