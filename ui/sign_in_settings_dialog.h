// The client IDs the providers' sign-ins go by: the user's own or their organisation's
// registration with Google and with Microsoft (Vantrel ships none), kept in accounts.ini.
#pragma once

#include <QDialog>

#include "account_store.h"

class QLineEdit;

namespace vantrel {

class SignInSettingsDialog final : public QDialog {
  Q_OBJECT
 public:
  SignInSettingsDialog(accounts::AccountStore& store, QWidget* parent = nullptr);

 private:
  void Save();

  accounts::AccountStore& store_;
  QLineEdit* googleIdEdit_ = nullptr;
  QLineEdit* googleSecretEdit_ = nullptr;
  QLineEdit* microsoftIdEdit_ = nullptr;
};

}  // namespace vantrel
