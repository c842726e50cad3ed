#include "saved_account.h"

#include "exit_status.h"

#ifdef VANTREL_WITH_ACCOUNTS
#include "saved_account_login.h"
#else
#include "credentials.h"
#endif

namespace vantrel::batch {

int UseSavedAccount(BatchOptions& options, std::string& problem) {
#ifdef VANTREL_WITH_ACCOUNTS
  accounts::SavedAccountLogin login = accounts::LoginOfSavedAccount(options.account, options.paths);
  if (!login.secret) {
    problem = "--account " + options.account + ": " + login.error;
    return kExitNeedsPerson;
  }
  options.paths = std::move(login.addresses);
  options.accountSecret = std::move(login.secret);
  return kExitDone;
#else
  (void)options;
  problem =
      "--account needs the build with the window, where accounts are set up; this build logs "
      "in with --password-command CMD, --oauth2-token-command CMD or " +
      std::string(imap::kPasswordVariable);
  return kExitUsage;
#endif
}

}  // namespace vantrel::batch
