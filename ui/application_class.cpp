#include "application_class.h"

namespace vantrel {

// Each event has two handlers; the one registered last is called first, so the second of
// each pair is registered first.
ApplicationClass::ApplicationClass(ApplicationOptions options) : options_(std::move(options)) {
  StartHandlers().Add([this](kit::ApplicationResult& result) {
    kit::PlatformStartUp();
    if (!CreateMainWindow()) {
      result.exitCode = -1;
      result.quit = true;
    }
    return true;
  });
  StartHandlers().Add([](kit::ApplicationResult& result) {
    result.quit = false;
    result.exitCode = 0;
    return false;
  });

  RunHandlers().Add([](kit::ApplicationResult&) {
    kit::RunMessageLoop();  // the quit message's own code is not the exit status
    return true;
  });
  RunHandlers().Add([](kit::ApplicationResult&) { return false; });

  EndHandlers().Add([this](kit::ApplicationResult&) {
    delete form_;
    form_ = nullptr;
    kit::SetMainWindow(nullptr);
    kit::PlatformShutDown();
    return true;
  });
  EndHandlers().Add([](kit::ApplicationResult&) { return false; });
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
