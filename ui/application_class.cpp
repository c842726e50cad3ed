#include "application_class.h"

namespace vantrel {

// One handler per event. The result record starts with the quit flag false and the exit
// code 0, so start only has to report a failed main window.
ApplicationClass::ApplicationClass(ApplicationOptions options) : options_(std::move(options)) {
  StartHandlers().Add([this](kit::ApplicationResult& result) {
    kit::PlatformStartUp();
    if (!CreateMainWindow()) {
      result.exitCode = -1;
      result.quit = true;
    }
    return true;
  });

  RunHandlers().Add([](kit::ApplicationResult&) {
    kit::RunMessageLoop();  // the quit message's own code is not the exit status
    return true;
  });

  EndHandlers().Add([this](kit::ApplicationResult&) {
    delete form_;
    form_ = nullptr;
    kit::SetMainWindow(nullptr);
    kit::PlatformShutDown();
    return true;
  });
}

bool ApplicationClass::CreateMainWindow() {
  form_ = new Form1(options_.form);
  kit::SetMainWindow(form_);
  if (!form_->Create(options_.mainTemplate, nullptr) || !form_->Exists()) {
    delete form_;
    form_ = nullptr;
    kit::SetMainWindow(nullptr);
    return false;
  }
  return true;
}

}  // namespace vantrel
