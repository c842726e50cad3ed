// The application object: start creates the main window, run runs the message loop, end
// deletes the main window. The exit status is 0, or -1 when no main window could be made.
#pragma once

#include <string>

#include "application.h"
#include "form1.h"

namespace vantrel {

struct ApplicationOptions {
  Form1Options form;
  std::string mainTemplate = "ID_Form1";
};

class ApplicationClass final : public kit::Application {
 public:
  explicit ApplicationClass(ApplicationOptions options = {});

  // A mail file or folder that the main window opens without asking; before Drive.
  void OpenAtStart(std::string path) { options_.form.pathToOpen = std::move(path); }

  // While the program runs; null before start and after end.
  Form1* MainForm() const { return form_; }

 private:
  bool CreateMainWindow();

  ApplicationOptions options_;
  Form1* form_ = nullptr;
};

}  // namespace vantrel
