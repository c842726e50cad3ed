// The program takes no command-line arguments; everything happens in the application object.
#include <QApplication>

#include "application_class.h"

namespace {

vantrel::ApplicationClass theApplication;

}  // namespace

int main(int argc, char* argv[]) {
  QApplication platform(argc, argv);
  return theApplication.Drive();
}
