/*
 * Shows the stored settings for editing and writes them back in one call. The constructor fills
 * the widgets from settings_; Save reads them again and closes the dialog only once the template
 * parses and the store reports success, otherwise the reason appears in statusLabel_ and the input
 * stays. Client IDs are saved by their own dialog, so Cancel here does not take them back.
 */
#include "settings_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "name_template.h"
#include "sign_in_settings_dialog.h"

namespace vantrel {

// Both references have to outlive the dialog: settings_ is used again in Save, and the button's
// handler captures `accounts`.
SettingsDialog::SettingsDialog(IniSettingsStore& settings, accounts::AccountStore& accounts,
                               QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setObjectName(QStringLiteral("settingsDialog"));
  setWindowTitle(QStringLiteral("Settings"));
  // Widgets are made without a parent here; they become the dialog's children through the layout
  // set on it below.
  placeholdersCombo_ = new QComboBox;
  placeholdersCombo_->setObjectName(QStringLiteral("placeholdersCombo"));
  // The order of the items carries the meaning: index 0 is the list, index 1 the Thunderbird
  // parts. The preselection below and Save both rely on it.
  placeholdersCombo_->addItem(QStringLiteral("Vantrel's list of removed attachments"));
  placeholdersCombo_->addItem(QStringLiteral("Thunderbird's own parts, one per attachment"));
  placeholdersCombo_->setCurrentIndex(settings_.WantsThunderbirdParts() ? 1 : 0);
  nameTemplateEdit_ = new QLineEdit(QString::fromStdString(settings_.NameTemplateText()));
  nameTemplateEdit_->setObjectName(QStringLiteral("nameTemplateEdit"));
  nameTemplateEdit_->setPlaceholderText(QStringLiteral("{date:%Y}/{from}/{name}"));
  nameTemplateEdit_->setMinimumWidth(320);
  auto* templateNote = new QLabel(QStringLiteral(
      "Where the rest of a file detaches each attachment, below the detach folder: {date}, "
      "{date:FORMAT}, {from}, {fromname}, {subject}, {folder}, {name}, {ext}. Empty: the "
      "attachment's own name."));
  templateNote->setWordWrap(true);
  auto* clientIdsButton = new QPushButton(QStringLiteral("Sign-in &client IDs…"));
  clientIdsButton->setObjectName(QStringLiteral("clientIdsButton"));
  statusLabel_ = new QLabel;
  statusLabel_->setObjectName(QStringLiteral("statusLabel"));
  statusLabel_->setWordWrap(true);

  auto* form = new QFormLayout;
  // The row's field becomes its label's buddy, so the letter after & moves the focus to it.
  form->addRow(QStringLiteral("A removed attachment &leaves:"), placeholdersCombo_);
  form->addRow(QStringLiteral("&Name template:"), nameTemplateEdit_);
  form->addRow(QString(), templateNote);
  form->addRow(QString(), clientIdsButton);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Save)->setObjectName(QStringLiteral("saveButton"));
  auto* whole = new QVBoxLayout(this);
  whole->addLayout(form);
  whole->addWidget(statusLabel_);
  whole->addWidget(buttons);
  connect(clientIdsButton, &QPushButton::clicked, this, [this, &accounts] {
    SignInSettingsDialog ids(accounts, this);
    ids.exec();
  });
  // Save is connected in place of accept, so that a refused template or a failed write can keep
  // the dialog open.
  connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::Save);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SettingsDialog::Save() {
  IniSettingsStore::Choices choices;
  choices.thunderbirdParts = placeholdersCombo_->currentIndex() == 1;
  // Trimming comes before the test for empty: a field holding only spaces becomes "", skips the
  // parse and is stored as no template.
  choices.nameTemplate = nameTemplateEdit_->text().trimmed().toStdString();
  std::string error;
  // A template the run could not use is never saved: the run would stop on it.
  if (!choices.nameTemplate.empty() && !NameTemplate::Parse(choices.nameTemplate, error)) {
    statusLabel_->setText(
        QStringLiteral("The name template cannot be used: %1").arg(QString::fromStdString(error)));
    nameTemplateEdit_->setFocus();
    return;
  }
  // Nothing has been written up to this point, so a bad template also holds back the choice in the
  // combo box.
  if (!settings_.SaveSettings(choices, error)) {
    statusLabel_->setText(
        QStringLiteral("The settings are not saved: %1").arg(QString::fromStdString(error)));
    return;
  }
  accept();
}

// The action keeps a reference to `settings`, which has to live as long as the window.
void OfferSettingsAction(QWidget* window, IniSettingsStore& settings) {
  auto* action = new QAction(QStringLiteral("Settings…"), window);
  action->setObjectName(QStringLiteral("settingsAction"));
  action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  action->setShortcutContext(Qt::WindowShortcut);
  window->addAction(action);
  window->setContextMenuPolicy(Qt::ActionsContextMenu);
  QObject::connect(action, &QAction::triggered, window, [window, &settings] {
    // Made anew at each opening and declared before the dialog, so it is destroyed after the
    // dialog that refers to it; exec returns only when the dialog is closed.
    accounts::AccountStore accounts;
    SettingsDialog dialog(settings, accounts, window);
    dialog.exec();
  });
}

}  // namespace vantrel
