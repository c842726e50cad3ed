#include "saved_account_login.h"

#include <QNetworkAccessManager>

#include "account_access.h"
#include "account_store.h"
#include "core_application.h"
#include "keyring.h"

namespace vantrel::accounts {

SavedAccountLogin LoginOfSavedAccount(const std::string& name,
                                      const std::vector<std::string>& folders) {
  SavedAccountLogin login;
  EnsureCoreApplication("vantrel-batch");
  const AccountStore store;
  const std::optional<Account> account = store.Find(QString::fromStdString(name));
  if (!account) {
    login.error = "no account \"" + name + "\" is set up (the window's Accounts; " +
                  store.Path().toStdString() + ")";
    return login;
  }
  SystemKeyring keyring;
  QNetworkAccessManager network;
  // The run logs in again for each folder with this token: it gets the most life a token
  // has (an hour with the large providers) unless it has nearly all of it yet.
  constexpr int kRunLife = 50 * 60;
  Access access = AccessFor(*account, store, keyring, network, kRunLife);
  if (!access.secret) {
    login.error = access.error.toStdString();
    if (access.signInAgain) login.error += " (sign in again in the window's Accounts)";
    return login;
  }
  login.secret = std::make_shared<const imap::Secret>(*access.secret);
  std::vector<std::string> chosen = folders;
  if (chosen.empty())
    for (const QString& folder : account->folders) chosen.push_back(folder.toStdString());
  if (chosen.empty()) chosen.push_back("INBOX");
  for (const std::string& folder : chosen)
    login.addresses.push_back(
        ImapAddressOf(*account, QString::fromStdString(folder)).toStdString());
  return login;
}

}  // namespace vantrel::accounts
