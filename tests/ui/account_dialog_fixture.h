// The account dialog's tests' fixture: the dialog over a store in a scratch folder, a
// resolver fed by the test, a browser stand-in that follows the sign-in's redirect, and
// helpers that type and click as the user would.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <map>

#include "account_dialog.h"
#include "account_store.h"
#include "keyring.h"
#include "loopback_browser.h"
#include "oauth_tokens.h"
#include "ui_test_support.h"

namespace vantrel::testing {

class FedResolver final : public accounts::SrvResolver {
 public:
  std::map<QString, QList<accounts::SrvRecord>> records;
  void Lookup(const QString& name, Done done) override {
    const auto answer = records.count(name) ? records[name] : QList<accounts::SrvRecord>{};
    QTimer::singleShot(0, [done, answer] { done(answer); });
  }
};

class MemoryKeyring final : public accounts::Keyring {
 public:
  std::map<QString, QByteArray> secrets;
  bool Write(const QString& key, const QByteArray& secret, QString&) override {
    secrets[key] = secret;
    return true;
  }
  std::optional<QByteArray> Read(const QString& key, QString&) override {
    const auto it = secrets.find(key);
    return it == secrets.end() ? std::nullopt : std::optional<QByteArray>(it->second);
  }
  bool Remove(const QString& key, QString&) override {
    secrets.erase(key);
    return true;
  }
};

// Spins the event loop until `done` holds (or 30 s pass).
inline bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

class AccountDialogTest : public ::testing::Test {
 protected:
  // The dialog over `keyring` and the settings in `iniPath`.
  void Open(accounts::Keyring& keyring, const QString& iniPath) {
    store_.emplace(iniPath);
    AccountServices s;
    s.store = &*store_;
    s.keyring = &keyring;
    s.network = &network_;
    s.resolver = &resolver_;
    s.autoconfigUrls = [](const QString&) { return QList<QUrl>{}; };
    s.browser = [this](const QUrl& url) {
      browser_.Open(url);
      return true;
    };
    dialog_ = std::make_unique<AccountDialog>(s);
    dialog_->show();
  }

  QLineEdit* Edit(const char* name) { return Find<QLineEdit>(dialog_.get(), name); }
  QComboBox* Combo(const char* name) { return Find<QComboBox>(dialog_.get(), name); }
  QPushButton* Button(const char* name) { return Find<QPushButton>(dialog_.get(), name); }
  QString Status() { return Find<QLabel>(dialog_.get(), "statusLabel")->text(); }
  QString FoundText() { return Find<QLabel>(dialog_.get(), "foundLabel")->text(); }

  void Type(const char* edit, const QString& text) {
    Edit(edit)->setFocus();
    Edit(edit)->clear();
    Edit(edit)->insert(text);
  }
  void FindServerOf(const QString& address) {
    Type("addressEdit", address);
    const QString before = FoundText();
    Button("findButton")->click();
    ASSERT_TRUE(WaitFor([&] { return !FoundText().startsWith(u"Looking"); }));
  }
  // Clicks and waits until the status says something new that is not "…" work on the way.
  QString ClickAndWait(const char* button) {
    Find<QLabel>(dialog_.get(), "statusLabel")->clear();
    Button(button)->click();
    WaitFor([&] { return !Status().isEmpty() && !Status().endsWith(u"…"); });
    return Status();
  }

  // First: the network objects below need the application.
  const bool application_ = (EnsureApplication(), true);
  QTemporaryDir dir_;
  std::optional<accounts::AccountStore> store_;
  QNetworkAccessManager network_;
  LoopbackBrowser browser_;
  FedResolver resolver_;
  std::unique_ptr<AccountDialog> dialog_;
};

}  // namespace vantrel::testing
