// The account dialog: the user types a mail address, sees the server found for it (or types
// it), chooses a password or the provider's sign-in in the browser, tests the login and
// saves the account. A password or a sign-in's tokens go to the system's keyring only; the
// password field is never filled from it.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

#include "account.h"
#include "account_store.h"
#include "credentials.h"
#include "folder_sizes.h"
#include "keyring.h"
#include "oauth_sign_in.h"
#include "server_discovery.h"
#include "srv_lookup.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace vantrel {

// What the dialog works with: the system's own in the program, stand-ins in tests.
struct AccountServices {
  accounts::AccountStore* store = nullptr;
  accounts::Keyring* keyring = nullptr;
  QNetworkAccessManager* network = nullptr;
  accounts::SrvResolver* resolver = nullptr;
  accounts::ServerDiscovery::UrlsFor autoconfigUrls;
  accounts::OAuthSignIn::Browser browser;
};

// The settings' accounts, the system's keyring and DNS, the system's browser.
AccountServices SystemAccountServices();

class AccountDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit AccountDialog(AccountServices services, QWidget* parent = nullptr);
  ~AccountDialog() override;

 private:
  void BuildWidgets();
  void ReloadList(const QString& select);
  void ShowAccount(const accounts::Account& account);
  void NewAccount();
  void FindServer();
  void ServerFound(const QString& address, std::optional<accounts::Server> server,
                   accounts::FoundBy by);
  void SignInChanged();
  void SignIn();
  // Runs `job` off the window's thread with the form's account and secret, `doing` (its "%1"
  // the host) shown meanwhile, then `done` with its fault or "".
  void WhileLoggedIn(const QString& doing,
                     std::function<QString(const accounts::Account&, const imap::Secret&)> job,
                     std::function<void(const QString& error)> done);
  void TestLogin();
  void Save();
  void Remove();
  void ShowFolders();
  void FillFolderTree(const QList<accounts::FolderSize>& folders);
  // The folders ticked in the tree, or those the account had when the tree was not shown.
  QStringList PickedFolders() const;
  accounts::Account FormAccount() const;
  // The secret to test with: what was typed or signed in just now, else the keyring's.
  std::optional<imap::Secret> SecretForTest();
  void SetStatus(const QString& text);
  void SetBusy(bool busy);

  AccountServices services_;
  accounts::ServerDiscovery discovery_;
  std::optional<accounts::Tokens> pendingTokens_;  // signed in, not yet saved
  QString loadedName_;                             // the saved account shown, "" for a new one
  QString autoName_;                               // the name the dialog gave, from the address
  accounts::OAuthSignIn* signIn_ = nullptr;

  QListWidget* accountList_ = nullptr;
  QLineEdit* addressEdit_ = nullptr;
  QPushButton* findButton_ = nullptr;
  QLabel* foundLabel_ = nullptr;
  QLineEdit* nameEdit_ = nullptr;
  QLineEdit* hostEdit_ = nullptr;
  QSpinBox* portSpin_ = nullptr;
  QComboBox* securityCombo_ = nullptr;
  QLineEdit* loginEdit_ = nullptr;
  QComboBox* signInCombo_ = nullptr;
  QLineEdit* passwordEdit_ = nullptr;
  QPushButton* signInButton_ = nullptr;
  QPushButton* testButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* removeButton_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QPushButton* foldersButton_ = nullptr;
  QTreeWidget* folderTree_ = nullptr;
  QLabel* folderAdvice_ = nullptr;
  QStringList shownFolders_;  // the account's picked folders, until the tree is filled
  bool treeFilled_ = false;
};

// "Accounts…" in the window's context menu (and Ctrl+Shift+A), opening the dialog.
void OfferAccountsAction(QWidget* window);

}  // namespace vantrel
