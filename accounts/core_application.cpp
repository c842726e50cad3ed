/*
 * Makes Qt's application object if the program has none yet and leaves it in place for good.
 */
#include "core_application.h"

#include <QCoreApplication>
#include <string>

namespace vantrel::accounts {

void EnsureCoreApplication(const char* programName) {
  if (QCoreApplication::instance() != nullptr) return;
  // QCoreApplication keeps referring to argc and argv, so they must live as long as it does;
  // locals would be gone on return.
  static std::string name = programName;
  static int argc = 1;
  static char* argv[] = {name.data(), nullptr};
  new QCoreApplication(argc, argv);  // reachable through QCoreApplication::instance()
}

}  // namespace vantrel::accounts
