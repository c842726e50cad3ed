// vantrel-account-login NAME [FOLDER...]: what vantrel-batch --account needs of an account
// set up in the window, on standard output for the batch tool that started it:
//   "address ADDRESS" lines, one per folder;
//   "admin USER" when the secret is an administrator's;
//   "secret password|oauth2 LENGTH", a line end, then the secret's LENGTH bytes;
// or "error REASON" and exit status 1. Nothing of it is meant for a terminal.
#include <cstdio>
#include <string>
#include <vector>

#include "saved_account_login.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("error no account named\n", stdout);
    return 1;
  }
  const std::vector<std::string> folders(argv + 2, argv + argc);
  const vantrel::accounts::SavedAccountLogin login =
      vantrel::accounts::LoginOfSavedAccount(argv[1], folders);
  if (!login.secret) {
    std::printf("error %s\n", login.error.c_str());
    return 1;
  }
  for (const std::string& address : login.addresses) std::printf("address %s\n", address.c_str());
  if (!login.secret->adminUser.empty()) std::printf("admin %s\n", login.secret->adminUser.c_str());
  std::printf("secret %s %zu\n", login.secret->isOauth2Token ? "oauth2" : "password",
              login.secret->text.size());
  std::fwrite(login.secret->text.data(), 1, login.secret->text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
