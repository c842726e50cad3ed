/*
 * Edits the stored mail accounts in one form and keeps their settings and secrets in step. Picking
 * a list entry or starting a new account fills the form through ShowAccount; FormAccount reads it
 * back whenever a sign-in, a test, a folder read or a save needs an account. Server discovery and
 * the browser sign-in answer by signals, while the login test and the folder read run on a worker
 * thread and hand their result back to the window's thread. Until Save, new tokens wait in
 * pendingTokens_, and loadedName_ tells a rename from a new account.
 */
#include "account_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <map>

#include "account_access.h"
#include "autoconfig.h"
#include "sign_in_settings_dialog.h"

namespace vantrel {

namespace {

using accounts::Account;
using accounts::FoundBy;
using accounts::Security;
using accounts::Server;
using accounts::SignIn;

// The sign-in choices, in the combo's order: its data is the OAuth provider ("" for a
// password).
struct SignInChoice {
  const char* text;
  const char* provider;
};
// Password has to stay first: SignInChanged and SetBusy take index 0 for it, and ShowAccount and
// ServerFound fall back to 0 for a provider that is not listed here.
constexpr SignInChoice kSignInChoices[] = {
    {"Password", ""},
    {"Google sign-in in the browser", "google"},
    {"Microsoft sign-in in the browser", "microsoft"},
};

QString ProviderName(const QString& provider) {
  return provider == u"google" ? QStringLiteral("Google") : QStringLiteral("Microsoft");
}

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

// The function's statics are built on the first call and shared by later ones, so the returned
// pointers outlive the dialog they are given to.
AccountServices SystemAccountServices() {
  static accounts::AccountStore store;
  static accounts::SystemKeyring keyring;
  // Made with new and never deleted, so no destructor runs for it among the statics, when the
  // application object is already gone.
  static QNetworkAccessManager* network = new QNetworkAccessManager;
  static accounts::DnsSrvResolver resolver;
  AccountServices s;
  s.store = &store;
  s.keyring = &keyring;
  s.network = network;
  s.resolver = &resolver;
  s.autoconfigUrls = accounts::AutoconfigUrls;
  s.browser = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return s;
}

// discovery_ is built from services_, not from the moved-from parameter, which relies on services_
// being declared first in the class. The resolver and network pointers are dereferenced here and
// must not be null. The widgets have to exist before ReloadList and NewAccount touch them.
AccountDialog::AccountDialog(AccountServices services, QWidget* parent)
    : QDialog(parent),
      services_(std::move(services)),
      discovery_(*services_.resolver, *services_.network, services_.autoconfigUrls) {
  setObjectName(QStringLiteral("accountDialog"));
  setWindowTitle(QStringLiteral("Accounts"));
  BuildWidgets();
  connect(&discovery_, &accounts::ServerDiscovery::Found, this, &AccountDialog::ServerFound);
  ReloadList({});
  NewAccount();
}

AccountDialog::~AccountDialog() = default;

// Widgets are created without a parent; installing the outer layout on the dialog makes it own
// them. Signals are connected last, so filling the combos does not call handlers on a half-built
// form.
void AccountDialog::BuildWidgets() {
  accountList_ = Named(new QListWidget, "accountList");
  auto* newButton = Named(new QPushButton(QStringLiteral("&New")), "newButton");
  removeButton_ = Named(new QPushButton(QStringLiteral("&Remove")), "removeButton");
  auto* listButtons = new QHBoxLayout;
  listButtons->addWidget(newButton);
  listButtons->addWidget(removeButton_);
  auto* left = new QVBoxLayout;
  left->addWidget(accountList_);
  left->addLayout(listButtons);

  addressEdit_ = Named(new QLineEdit, "addressEdit");
  addressEdit_->setPlaceholderText(QStringLiteral("me@example.org"));
  findButton_ = Named(new QPushButton(QStringLiteral("&Find server")), "findButton");
  auto* addressRow = new QHBoxLayout;
  addressRow->addWidget(addressEdit_, 1);
  addressRow->addWidget(findButton_);
  foundLabel_ = Named(new QLabel, "foundLabel");
  foundLabel_->setWordWrap(true);
  nameEdit_ = Named(new QLineEdit, "nameEdit");
  hostEdit_ = Named(new QLineEdit, "hostEdit");
  portSpin_ = Named(new QSpinBox, "portSpin");
  portSpin_->setRange(1, 65535);
  securityCombo_ = Named(new QComboBox, "securityCombo");
  securityCombo_->addItem(QStringLiteral("TLS"));
  securityCombo_->addItem(QStringLiteral("STARTTLS"));
  loginEdit_ = Named(new QLineEdit, "loginEdit");
  loginEdit_->setPlaceholderText(QStringLiteral("the mail address"));
  signInCombo_ = Named(new QComboBox, "signInCombo");
  for (const SignInChoice& c : kSignInChoices)
    signInCombo_->addItem(QString::fromLatin1(c.text), QString::fromLatin1(c.provider));
  passwordEdit_ = Named(new QLineEdit, "passwordEdit");
  passwordEdit_->setEchoMode(QLineEdit::Password);
  signInButton_ = Named(new QPushButton(QStringLiteral("Sign &in…")), "signInButton");
  testButton_ = Named(new QPushButton(QStringLiteral("&Test login")), "testButton");
  auto* clientIdsButton = Named(new QPushButton(QStringLiteral("&Client IDs…")), "clientIdsButton");
  auto* actions = new QHBoxLayout;
  actions->addWidget(signInButton_);
  actions->addWidget(testButton_);
  actions->addStretch();
  actions->addWidget(clientIdsButton);
  statusLabel_ = Named(new QLabel, "statusLabel");
  statusLabel_->setWordWrap(true);
  statusLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  foldersButton_ = Named(new QPushButton(QStringLiteral("Show &folders")), "foldersButton");
  folderTree_ = Named(new QTreeWidget, "folderTree");
  folderTree_->setColumnCount(3);
  folderTree_->setHeaderLabels(
      {QStringLiteral("Folder"), QStringLiteral("Messages"), QStringLiteral("Size")});
  folderTree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  folderTree_->setMinimumHeight(120);
  folderAdvice_ = Named(new QLabel, "folderAdvice");
  folderAdvice_->setWordWrap(true);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Mail &address:"), addressRow);
  form->addRow(QString(), foundLabel_);
  form->addRow(QStringLiteral("Account &name:"), nameEdit_);
  form->addRow(QStringLiteral("IMAP &server:"), hostEdit_);
  form->addRow(QStringLiteral("&Port:"), portSpin_);
  form->addRow(QStringLiteral("S&ecurity:"), securityCombo_);
  form->addRow(QStringLiteral("&User name:"), loginEdit_);
  form->addRow(QStringLiteral("Si&gn-in:"), signInCombo_);
  form->addRow(QStringLiteral("Pass&word:"), passwordEdit_);
  form->addRow(QString(), actions);
  form->addRow(QString(), statusLabel_);
  form->addRow(QStringLiteral("Folders:"), foldersButton_);
  form->addRow(folderTree_);
  form->addRow(folderAdvice_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close);
  buttons->setObjectName(QStringLiteral("buttons"));
  saveButton_ = buttons->button(QDialogButtonBox::Save);
  saveButton_->setObjectName(QStringLiteral("saveButton"));
  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 1);
  columns->addLayout(form, 2);
  auto* whole = new QVBoxLayout(this);
  whole->addLayout(columns);
  whole->addWidget(buttons);

  connect(accountList_, &QListWidget::currentTextChanged, this, [this](const QString& name) {
    if (const auto account = services_.store->Find(name)) ShowAccount(*account);
  });
  connect(newButton, &QPushButton::clicked, this, &AccountDialog::NewAccount);
  connect(removeButton_, &QPushButton::clicked, this, &AccountDialog::Remove);
  connect(findButton_, &QPushButton::clicked, this, &AccountDialog::FindServer);
  connect(addressEdit_, &QLineEdit::returnPressed, this, &AccountDialog::FindServer);
  connect(signInCombo_, &QComboBox::currentIndexChanged, this, &AccountDialog::SignInChanged);
  // Choosing STARTTLS turns 993 into 143 and TLS turns it back, while a port such as 1993 stays.
  // Changes of the combo made by code come through here too, which matters for the order in which
  // ServerFound sets its fields.
  connect(securityCombo_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // The usual port of the other kind, when the port is the usual one of this.
    if (index == 0 && portSpin_->value() == 143) portSpin_->setValue(993);
    if (index == 1 && portSpin_->value() == 993) portSpin_->setValue(143);
  });
  connect(signInButton_, &QPushButton::clicked, this, &AccountDialog::SignIn);
  connect(clientIdsButton, &QPushButton::clicked, this, [this] {
    SignInSettingsDialog settings(*services_.store, this);
    settings.exec();
  });
  connect(testButton_, &QPushButton::clicked, this, &AccountDialog::TestLogin);
  connect(foldersButton_, &QPushButton::clicked, this, &AccountDialog::ShowFolders);
  connect(buttons, &QDialogButtonBox::accepted, this, &AccountDialog::Save);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void AccountDialog::ReloadList(const QString& select) {
  // Clearing and reselecting would emit currentTextChanged and so refill the form through
  // ShowAccount; a caller that wants the account shown calls that itself, as Save does.
  const QSignalBlocker quiet(accountList_);
  accountList_->clear();
  for (const Account& a : services_.store->Accounts()) {
    accountList_->addItem(a.name);
    if (a.name == select) accountList_->setCurrentRow(accountList_->count() - 1);
  }
  removeButton_->setEnabled(accountList_->currentRow() >= 0);
}

// Puts the form into the state of one account, or of a blank one whose empty name makes Save treat
// it as new. What is left from the account shown before is dropped: held tokens, typed password,
// status and folder tree.
void AccountDialog::ShowAccount(const Account& account) {
  pendingTokens_.reset();
  loadedName_ = account.name;
  addressEdit_->setText(account.address);
  nameEdit_->setText(account.name);
  hostEdit_->setText(account.server.host);
  portSpin_->setValue(account.server.port);
  securityCombo_->setCurrentIndex(account.server.security == Security::ImplicitTls ? 0 : 1);
  loginEdit_->setText(account.server.login);
  const int choice = account.server.signIn == SignIn::Password
                         ? 0
                         : signInCombo_->findData(account.server.oauthProvider);
  signInCombo_->setCurrentIndex(choice < 0 ? 0 : choice);
  passwordEdit_->clear();
  // Whether a password is kept is shown, never the password.
  QString error;
  const bool kept = !account.name.isEmpty() && account.server.signIn == SignIn::Password &&
                    services_.keyring->Read(accounts::PasswordKey(account.name), error).has_value();
  passwordEdit_->setPlaceholderText(kept ? QStringLiteral("kept in the system's keyring")
                                         : QString());
  foundLabel_->clear();
  SetStatus({});
  folderTree_->clear();
  // From here PickedFolders answers with shownFolders_ instead of the cleared tree, so saving
  // without showing the folders keeps the account's choice.
  treeFilled_ = false;
  shownFolders_ = account.folders;
  folderAdvice_->setText(accounts::FolderAdvice(account));
  // Called directly because the combo emits nothing when its index did not change, as between two
  // password accounts.
  SignInChanged();
  removeButton_->setEnabled(true);
}

void AccountDialog::NewAccount() {
  {
    const QSignalBlocker quiet(accountList_);
    accountList_->setCurrentRow(-1);
  }
  Account blank;
  // ShowAccount comes first: it writes the blank account's port and enables Remove, both of which
  // the next lines set for a new account.
  ShowAccount(blank);
  portSpin_->setValue(993);
  removeButton_->setEnabled(false);
  addressEdit_->setFocus();
}

// Only starts the search: the answer arrives through the Found signal in ServerFound, which
// compares the address again.
void AccountDialog::FindServer() {
  const QString address = addressEdit_->text().trimmed();
  if (accounts::DomainOf(address).isEmpty()) {
    foundLabel_->setText(QStringLiteral("Type a mail address such as me@example.org."));
    return;
  }
  // The name follows the address until the user gives it one of their own.
  if (nameEdit_->text().isEmpty() || nameEdit_->text() == autoName_) {
    nameEdit_->setText(address);
    autoName_ = address;
  }
  foundLabel_->setText(
      QStringLiteral("Looking for the server of %1…").arg(accounts::DomainOf(address)));
  discovery_.Find(address);
}

// With no server the fields keep what they hold, so a host typed by hand is not lost. A server
// found overwrites host, security, port, login and sign-in, but nothing is stored until the user
// saves.
void AccountDialog::ServerFound(const QString& address, std::optional<Server> server, FoundBy by) {
  if (address != addressEdit_->text().trimmed()) return;  // typed on since
  const QString domain = accounts::DomainOf(address);
  if (!server) {
    foundLabel_->setText(
        QStringLiteral("No server was found for %1: type the IMAP server below.").arg(domain));
    hostEdit_->setFocus();
    return;
  }
  switch (by) {
    case FoundBy::ProviderTable:
      foundLabel_->setText(QStringLiteral("%1 is a known provider.").arg(domain));
      break;
    case FoundBy::SrvRecords:
      foundLabel_->setText(QStringLiteral("Found in the DNS records of %1: check that it is "
                                          "your provider's server.")
                               .arg(domain));
      break;
    default:
      foundLabel_->setText(QStringLiteral("Found in the settings %1 publishes for mail programs: "
                                          "check that it is your provider's server.")
                               .arg(domain));
      break;
  }
  hostEdit_->setText(server->host);
  // Security goes before the port because the combo's handler may swap 993 and 143. Going from TLS
  // to a server with STARTTLS on port 993 would end at 143 if the port were set first.
  securityCombo_->setCurrentIndex(server->security == Security::ImplicitTls ? 0 : 1);
  portSpin_->setValue(server->port);
  loginEdit_->setText(server->login);
  const int choice =
      server->signIn == SignIn::Password ? 0 : signInCombo_->findData(server->oauthProvider);
  signInCombo_->setCurrentIndex(choice < 0 ? 0 : choice);
}

void AccountDialog::SignInChanged() {
  const bool password = signInCombo_->currentIndex() == 0;
  passwordEdit_->setEnabled(password);
  signInButton_->setEnabled(!password);
  if (!password) passwordEdit_->clear();
}

// Reads the form without checking it: host and address may be empty, and callers test what they
// need. An empty name becomes the address, and the provider alone decides between password and
// OAuth.
Account AccountDialog::FormAccount() const {
  Account a;
  a.address = addressEdit_->text().trimmed();
  a.name = nameEdit_->text().trimmed();
  if (a.name.isEmpty()) a.name = a.address;
  a.server.host = hostEdit_->text().trimmed();
  a.server.port = static_cast<quint16>(portSpin_->value());
  a.server.security =
      securityCombo_->currentIndex() == 0 ? Security::ImplicitTls : Security::StartTls;
  a.server.login = loginEdit_->text().trimmed();
  a.server.oauthProvider = signInCombo_->currentData().toString();
  a.server.signIn = a.server.oauthProvider.isEmpty() ? SignIn::Password : SignIn::OAuth2;
  a.folders = PickedFolders();
  return a;
}

void AccountDialog::SignIn() {
  const Account account = FormAccount();
  const auto client = services_.store->Client(account.server.oauthProvider);
  if (!client) return;
  if (client->clientId.isEmpty()) {
    SetStatus(QStringLiteral("No client ID is set for the %1 sign-in: register Vantrel with %1 "
                             "(the README says how) and give its client ID under Client IDs.")
                  .arg(ProviderName(client->provider)));
    return;
  }
  // Deleting an earlier attempt disconnects its signals, so a late answer from it cannot reach the
  // form. On the first run the pointer is null and the delete does nothing.
  delete signIn_;
  signIn_ = new accounts::OAuthSignIn(*client, account.address, *services_.network,
                                      services_.browser, this);
  connect(signIn_, &accounts::OAuthSignIn::SignedIn, this,
          [this, client](const accounts::Tokens& t) {
            pendingTokens_ = t;
            SetBusy(false);
            SetStatus(
                QStringLiteral("Signed in with %1. Save keeps the sign-in in the system's keyring.")
                    .arg(ProviderName(client->provider)));
          });
  // Unlike the other two handlers this one does not end the busy state, as the sign-in is still
  // waiting for the user.
  connect(signIn_, &accounts::OAuthSignIn::OpenByHand, this, [this](const QUrl& url) {
    SetStatus(QStringLiteral("No browser could be opened. Open this address in one and sign in "
                             "there: %1")
                  .arg(url.toString(QUrl::FullyEncoded)));
  });
  connect(signIn_, &accounts::OAuthSignIn::Failed, this, [this](const QString& why) {
    SetBusy(false);
    SetStatus(QStringLiteral("The sign-in failed: %1").arg(why));
  });
  // Busy state and status are set before Start, so whatever Start reports at once, such as the
  // address to open by hand, is not overwritten.
  SetBusy(true);
  SetStatus(QStringLiteral("Sign in on the page that opened in your browser…"));
  signIn_->Start();
}

// When it returns nothing the status line already says why, so the caller just stops. A typed
// password counts only with the password entry chosen, pending tokens only with an OAuth one.
std::optional<imap::Secret> AccountDialog::SecretForTest() {
  const Account account = FormAccount();
  imap::Secret secret;
  if (account.server.signIn == SignIn::Password && !passwordEdit_->text().isEmpty()) {
    secret.text = passwordEdit_->text().toStdString();
    return secret;
  }
  if (account.server.signIn == SignIn::OAuth2 && pendingTokens_) {
    secret.isOauth2Token = true;
    secret.text = pendingTokens_->access.toStdString();
    return secret;
  }
  accounts::Access access =
      accounts::AccessFor(account, *services_.store, *services_.keyring, *services_.network);
  if (!access.secret) {
    if (access.signInAgain) {
      SetStatus(QStringLiteral("The sign-in has ended (%1). Sign in again.").arg(access.error));
      signInButton_->setFocus();
    } else if (account.server.signIn == SignIn::Password) {
      SetStatus(QStringLiteral("Type the password to test the login."));
      passwordEdit_->setFocus();
    } else {
      SetStatus(access.error);
    }
    return std::nullopt;
  }
  return std::move(access.secret);
}

// Account and secret are taken on the window's thread and handed to the job, which thus sees the
// form as it was at the start even if the user types on. An empty host or a missing secret ends
// the method before a thread exists, and `done` is then not called.
void AccountDialog::WhileLoggedIn(const QString& doing,
                                  std::function<QString(const Account&, const imap::Secret&)> job,
                                  std::function<void(const QString& error)> done) {
  const Account account = FormAccount();
  if (account.server.host.isEmpty()) {
    SetStatus(QStringLiteral("Type the IMAP server first."));
    return;
  }
  std::optional<imap::Secret> secret = SecretForTest();
  if (!secret) return;
  SetBusy(true);
  SetStatus(doing.arg(account.server.host));
  // Shared by the thread and the finished handler: the job writes it before finished is emitted
  // and the handler reads it afterwards, so no lock is needed.
  auto result = std::make_shared<QString>();
  // The server's answers take their time; the window keeps painting meanwhile.
  QThread* worker =
      QThread::create([account, secret = std::make_shared<imap::Secret>(std::move(*secret)), result,
                       job = std::move(job)] { *result = job(account, *secret); });
  // Passing `this` as the context makes the handler run on the window's thread, where widgets may
  // be touched.
  connect(worker, &QThread::finished, this, [this, worker, result, done = std::move(done)] {
    worker->deleteLater();
    SetBusy(false);
    done(*result);
  });
  worker->start();
}

void AccountDialog::TestLogin() {
  const QString host = hostEdit_->text().trimmed();
  WhileLoggedIn(QStringLiteral("Logging in to %1…"), accounts::TestLogin,
                [this, host](const QString& error) {
                  SetStatus(error.isEmpty() ? QStringLiteral("The login to %1 works.").arg(host)
                                            : QStringLiteral("The login failed: %1").arg(error));
                });
}

void AccountDialog::ShowFolders() {
  // Saves the ticks of a tree already shown, because FillFolderTree clears it and sets the ticks
  // again from shownFolders_.
  shownFolders_ = PickedFolders();
  folderAdvice_->setText(accounts::FolderAdvice(FormAccount()));
  // The job fills the list on the worker and the second lambda reads it on the window's thread;
  // shared ownership keeps it alive after this method returns.
  auto folders = std::make_shared<QList<accounts::FolderSize>>();
  WhileLoggedIn(
      QStringLiteral("Reading the folders of %1…"),
      [folders](const Account& account, const imap::Secret& secret) {
        return accounts::ReadFolderSizes(account, secret, *folders);
      },
      [this, folders](const QString& error) {
        if (!error.isEmpty()) {
          SetStatus(QStringLiteral("The folders could not be read: %1").arg(error));
          return;
        }
        FillFolderTree(*folders);
        SetStatus(QStringLiteral("Tick the folders a run goes through, then save."));
      });
}

// Builds a tree from flat paths: "Work/2023/Bills" makes or reuses the items "Work", "Work/2023"
// and "Work/2023/Bills", in whichever order the folders come. A level that is not itself an opened
// folder stays without figures and without a check box.
void AccountDialog::FillFolderTree(const QList<accounts::FolderSize>& folders) {
  folderTree_->clear();
  std::map<QString, QTreeWidgetItem*> byPath;
  const QLocale locale;
  for (const accounts::FolderSize& f : folders) {
    QTreeWidgetItem* parent = nullptr;
    QString path;
    const QStringList levels = f.name.split(u'/');
    for (qsizetype i = 0; i < levels.size(); ++i) {
      path += (i == 0 ? QString() : QStringLiteral("/")) + levels[i];
      // The reference is to the map's slot, which is null for a path met for the first time, so
      // assigning to it also records the new item.
      QTreeWidgetItem*& item = byPath[path];
      if (item == nullptr) {
        item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(folderTree_);
        item->setText(0, levels[i]);
        item->setData(0, Qt::UserRole, path);
        // New items are checkable by default; the flag is taken away here and given back below for
        // folders that were opened. PickedFolders goes by it.
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
      }
      parent = item;
    }
    // The split yields at least one level, even for an empty name, so `parent` is now the folder's
    // own item and not null.
    if (!f.opened) continue;
    parent->setText(1, locale.toString(f.messages));
    parent->setText(2, locale.formattedDataSize(static_cast<qint64>(f.bytes)));
    parent->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    parent->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    parent->setFlags(parent->flags() | Qt::ItemIsUserCheckable);
    parent->setCheckState(0, shownFolders_.contains(f.name) ? Qt::Checked : Qt::Unchecked);
  }
  folderTree_->expandAll();
  treeFilled_ = true;
}

QStringList AccountDialog::PickedFolders() const {
  if (!treeFilled_) return shownFolders_;
  QStringList picked;
  for (QTreeWidgetItemIterator it(folderTree_); *it != nullptr; ++it) {
    if (((*it)->flags() & Qt::ItemIsUserCheckable) && (*it)->checkState(0) == Qt::Checked)
      picked << (*it)->data(0, Qt::UserRole).toString();
  }
  return picked;
}

// The order is checks, then keyring, then store, so the settings are written only once the keyring
// has taken the secrets. An empty password field leaves a kept password alone.
void AccountDialog::Save() {
  const Account account = FormAccount();
  if (accounts::DomainOf(account.address).isEmpty() || account.server.host.isEmpty()) {
    SetStatus(QStringLiteral("An account needs a mail address and its IMAP server."));
    return;
  }
  // Example: an account loaded as "Work" and now named "Home" is a rename, refused if "Home"
  // exists; "Work" saved again as "Work" skips the search, which would find the account itself.
  const bool renamed = !loadedName_.isEmpty() && loadedName_ != account.name;
  if ((loadedName_.isEmpty() || renamed) && services_.store->Find(account.name)) {
    SetStatus(QStringLiteral("An account named %1 exists already: give this one another name, "
                             "or pick that one in the list to change it.")
                  .arg(account.name));
    nameEdit_->setFocus();
    return;
  }
  QString error;
  // The old secrets move first, so a password or tokens given along with the new name are written
  // after them.
  bool kept =
      !renamed || accounts::MoveSecrets(*services_.keyring, loadedName_, account.name, error);
  if (kept && account.server.signIn == SignIn::Password && !passwordEdit_->text().isEmpty())
    kept = accounts::KeepPassword(*services_.keyring, account, passwordEdit_->text(), error);
  if (kept && account.server.signIn == SignIn::OAuth2 && pendingTokens_)
    kept = accounts::KeepTokens(*services_.keyring, account, *pendingTokens_, error);
  if (!kept) {
    // Nothing is kept elsewhere instead: the user learns why and may try again.
    SetStatus(QStringLiteral("The account is not saved: the system's keyring did not take its "
                             "secret (%1).")
                  .arg(error));
    return;
  }
  if (renamed) services_.store->Remove(loadedName_);
  services_.store->Save(account);
  pendingTokens_.reset();
  passwordEdit_->clear();
  ReloadList(account.name);
  // ReloadList is silent, so the form is refilled here; that clears the status, which is why the
  // message comes last. The dereference relies on the account having been saved just above.
  ShowAccount(*services_.store->Find(account.name));
  SetStatus(QStringLiteral("The account %1 is saved.").arg(account.name));
}

void AccountDialog::Remove() {
  QListWidgetItem* item = accountList_->currentItem();
  if (item == nullptr) return;
  const QString name = item->text();
  if (QMessageBox::question(this, QStringLiteral("Remove account"),
                            QStringLiteral("Remove the account %1 and its password or sign-in "
                                           "from this computer? The mail on the server stays.")
                                .arg(name)) != QMessageBox::Yes)
    return;
  QString error;
  // A keyring fault does not stop the removal: the account leaves the store either way, and
  // `error` is carried to the final message.
  accounts::ForgetSecrets(*services_.keyring, name, error);
  services_.store->Remove(name);
  ReloadList({});
  NewAccount();
  SetStatus(error.isEmpty() ? QStringLiteral("The account %1 is removed.").arg(name)
                            : QStringLiteral("The account %1 is removed; its secret could not be "
                                             "taken from the keyring: %2")
                                  .arg(name, error));
}

void AccountDialog::SetStatus(const QString& text) {
  statusLabel_->setText(text);
}

// Only buttons are switched; the fields stay editable, which is why a running job works from its
// own account and secret. The sign-in button also needs an OAuth entry chosen to come back.
void AccountDialog::SetBusy(bool busy) {
  testButton_->setEnabled(!busy);
  foldersButton_->setEnabled(!busy);
  saveButton_->setEnabled(!busy);
  signInButton_->setEnabled(!busy && signInCombo_->currentIndex() != 0);
}

// The action is a child of the window and goes with it. ActionsContextMenu makes the window's own
// action list its context menu, and adding the action to the window is also what makes the
// shortcut work.
void OfferAccountsAction(QWidget* window) {
  auto* action = new QAction(QStringLiteral("Accounts…"), window);
  action->setObjectName(QStringLiteral("accountsAction"));
  action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
  action->setShortcutContext(Qt::WindowShortcut);
  window->addAction(action);
  window->setContextMenuPolicy(Qt::ActionsContextMenu);
  QObject::connect(action, &QAction::triggered, window, [window] {
    AccountDialog dialog(SystemAccountServices(), window);
    dialog.exec();
  });
}

}  // namespace vantrel
