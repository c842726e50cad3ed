// An account set up in the window, for a program without Qt of its own (vantrel-batch): the
// IMAP addresses of its folders and its secret from the keyring. Standard C++ types only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "credentials.h"

namespace vantrel::accounts {

struct SavedAccountLogin {
  // imaps://LOGIN@HOST:PORT/FOLDER, one per folder: those given, else those picked in the
  // window, else INBOX.
  std::vector<std::string> addresses;
  std::shared_ptr<const imap::Secret> secret;
  std::string error;  // why not, when there is no secret
};

// Starts a QCoreApplication when none runs. A sign-in's access token is renewed (and kept)
// here unless it serves for most of an hour yet; it is not renewed during the run, so a run
// that logs in to folders after the token's end is refused there (a rerun goes on).
SavedAccountLogin LoginOfSavedAccount(const std::string& name,
                                      const std::vector<std::string>& folders);

}  // namespace vantrel::accounts
