// The program takes one argument at most: a mail file, a Maildir or an MH folder to open
// without the open dialog. Everything else happens in the application object.
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "application_class.h"

namespace {

vantrel::ApplicationClass theApplication;

constexpr const char* kUsage =
    "usage: vantrel [MAIL]\n"
    "Opens MAIL, an mbox mail file, a Maildir or an MH folder, without the open dialog.\n";

}  // namespace

int main(int argc, char* argv[]) {
  QApplication platform(argc, argv);  // takes Qt's own options out of argv
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc > 2 || (argc == 2 && argv[1][0] == '\0')) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (argc == 2) theApplication.OpenAtStart(argv[1]);
  return theApplication.Drive();
}
