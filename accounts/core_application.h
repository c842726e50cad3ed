// A QCoreApplication for code that needs Qt's event loop in a program without one of its
// own (vantrel-batch, the tests): made on first use, kept for the program's life.
#pragma once

namespace vantrel::accounts {

void EnsureCoreApplication(const char* programName);

}  // namespace vantrel::accounts
