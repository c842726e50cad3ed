#include "application.h"

#include <QApplication>
#include <QEvent>

namespace vantrel::kit {

namespace {

Window* g_mainWindow = nullptr;

}  // namespace

int Application::Drive() {
  ApplicationResult result;
  start_.Dispatch(result);
  if (!result.quit) run_.Dispatch(result);
  end_.Dispatch(result);
  return result.exitCode;
}

void PlatformStartUp() {
  // The program ends by its quit message only; a message box closing while no other
  // window is visible must not end it.
  QApplication::setQuitOnLastWindowClosed(false);
}

void PlatformShutDown() {
  // Deferred deletions of destroyed windows happen now, not at the next loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

Window* MainWindow() {
  return g_mainWindow;
}
void SetMainWindow(Window* window) {
  g_mainWindow = window;
}

int RunMessageLoop() {
  return QCoreApplication::exec();
}

void PostQuitMessage(int code) {
  QCoreApplication::exit(code);
}

}  // namespace vantrel::kit
