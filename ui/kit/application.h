// The application object's three events and the driver that fires them, the main-window
// reference, and the quit message.
#pragma once

#include "handler_list.h"

namespace vantrel::kit {

class Window;

// The result record every application event works on.
struct ApplicationResult {
  bool quit = false;
  int exitCode = 0;
};

using ApplicationHandlers = HandlerList<ApplicationResult&>;

class Application {
 public:
  virtual ~Application() = default;

  ApplicationHandlers& StartHandlers() { return start_; }
  ApplicationHandlers& RunHandlers() { return run_; }
  ApplicationHandlers& EndHandlers() { return end_; }

  // Fires start; run only when start left the quit flag false; always end. Returns the
  // exit code of the result record, the process's exit status. A QApplication must exist.
  int Drive();

 private:
  ApplicationHandlers start_;
  ApplicationHandlers run_;
  ApplicationHandlers end_;
};

// The platform's own start-up and shut-down routines around the main window's life.
void PlatformStartUp();
void PlatformShutDown();

// The program-wide main-window reference (null while there is none).
Window* MainWindow();
void SetMainWindow(Window* window);

// Runs the message loop until the quit message; returns the message's code.
int RunMessageLoop();
// Makes the running message loop end once control is back in it.
void PostQuitMessage(int code);

}  // namespace vantrel::kit
