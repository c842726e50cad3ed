/*
 * Edits the client registrations of two sign-in providers. The constructor reads them from store_
 * into line edits, and Save passes the texts back under the same provider keys before it closes
 * the dialog. Cancel leaves without calling the store.
 */
#include "sign_in_settings_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

// The store is kept by reference for Save and has to outlive the dialog.
SignInSettingsDialog::SignInSettingsDialog(accounts::AccountStore& store, QWidget* parent)
    : QDialog(parent), store_(store) {
  setObjectName(QStringLiteral("signInSettingsDialog"));
  setWindowTitle(QStringLiteral("Sign-in client IDs"));
  const auto edit = [](const char* name, const QString& text) {
    auto* e = new QLineEdit(text);
    e->setObjectName(QString::fromLatin1(name));
    e->setMinimumWidth(360);
    return e;
  };
  // These keys select the entries and have to match the ones in Save, or edits would go to another
  // entry than the one shown.
  const auto google = store_.Client(QStringLiteral("google"));
  const auto microsoft = store_.Client(QStringLiteral("microsoft"));
  googleIdEdit_ = edit("googleIdEdit", google->clientId);
  googleSecretEdit_ = edit("googleSecretEdit", google->clientSecret);
  microsoftIdEdit_ = edit("microsoftIdEdit", microsoft->clientId);

  auto* note = new QLabel(QStringLiteral(
      "Vantrel signs in to Gmail and Microsoft 365 as a program registered with them. Register "
      "it once for yourself or your organisation (the README says how) and give the IDs here."));
  note->setWordWrap(true);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Google client ID:"), googleIdEdit_);
  form->addRow(QStringLiteral("Google client &secret:"), googleSecretEdit_);
  form->addRow(QStringLiteral("&Microsoft client ID:"), microsoftIdEdit_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Save)->setObjectName(QStringLiteral("saveButton"));
  auto* whole = new QVBoxLayout(this);
  whole->addWidget(note);
  whole->addLayout(form);
  whole->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &SignInSettingsDialog::Save);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SignInSettingsDialog::Save() {
  // Both providers are written even if only one was edited, and texts go in untrimmed; a cleared
  // field is passed on as an empty string.
  store_.SaveClientId(QStringLiteral("google"), googleIdEdit_->text(), googleSecretEdit_->text());
  // The form has no secret field for this provider, so an empty one is passed.
  store_.SaveClientId(QStringLiteral("microsoft"), microsoftIdEdit_->text(), {});
  accept();
}

}  // namespace vantrel
