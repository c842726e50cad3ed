#include "dialogs.h"

#include <vector>

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "file_or_folder_dialog.h"
#include "window.h"

namespace vantrel::kit {

namespace {

// Borrowed, not owned; null selects the Qt provider.
DialogProvider* g_provider = nullptr;

// The common-dialog word's overwrite prompt bit.
constexpr std::uint32_t kOverwritePrompt = 0x2;

// Of the common-dialog word only the overwrite prompt has a Qt counterpart: Qt's dialog
// never changes the current directory and has no read-only check box. Without the bit the
// dialog leaves the overwrite question to its caller.
QFileDialog::Options OptionsFor(std::uint32_t flags) {
  // A flag word of 0x6 has the bit set, so the options stay empty and Qt asks before overwriting.
  if ((flags & kOverwritePrompt) != 0) return {};
  return QFileDialog::DontConfirmOverwrite;
}

QString FilterFor(const FileDialogSpec& spec) {
  // "Text files" and "*.txt" become "Text files (*.txt)", the form in which Qt looks for patterns
  // between the parentheses; an empty filter lists every file.
  if (spec.filterDescription.isEmpty() && spec.filterPattern.isEmpty()) return QString();
  return spec.filterDescription + " (" + spec.filterPattern + ")";
}

}  // namespace

std::optional<QString> QtDialogProvider::AskFile(const FileDialogSpec& spec) {
  QString folder = spec.initialFolder;
  if (!spec.proposedName.isEmpty()) {
    // The static Qt calls take the start folder and the suggested name as one path: "/data" and
    // "a.txt" give "/data/a.txt".
    folder = folder.isEmpty() ? spec.proposedName : QDir(folder).filePath(spec.proposedName);
  }
  const QString filter = FilterFor(spec);
  if (spec.mode == FileDialogMode::Open && spec.opensFolder)
    return AskFileOrFolder(spec, filter, OptionsFor(spec.flags));
  const QString path = spec.mode == FileDialogMode::Open
                           ? QFileDialog::getOpenFileName(spec.owner, spec.title, folder, filter,
                                                          nullptr, OptionsFor(spec.flags))
                           : QFileDialog::getSaveFileName(spec.owner, spec.title, folder, filter,
                                                          nullptr, OptionsFor(spec.flags));
  if (path.isEmpty()) return std::nullopt;
  return path;
}

MessageBoxAnswer QtDialogProvider::AskMessage(const MessageBoxSpec& spec) {
  static constexpr QMessageBox::Icon kIcons[] = {QMessageBox::NoIcon, QMessageBox::Critical,
                                                 QMessageBox::Information, QMessageBox::Warning};
  const bool yesNo = spec.buttons == MessageBoxButtons::YesNo;
  QString text = spec.text;
  text.remove(QChar('\r'));  // Windows message texts carry CRs that Qt would draw
  QMessageBox box(kIcons[static_cast<int>(spec.icon)], spec.caption, text,
                  yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, spec.owner);
  if (spec.buttons == MessageBoxButtons::ThreeWays) {
    box.setStandardButtons(QMessageBox::NoButton);
    static constexpr QMessageBox::ButtonRole kRoles[] = {
        QMessageBox::AcceptRole, QMessageBox::DestructiveRole, QMessageBox::RejectRole};
    static constexpr MessageBoxAnswer kAnswers[] = {MessageBoxAnswer::Yes, MessageBoxAnswer::No,
                                                    MessageBoxAnswer::Cancel};
    std::vector<QPushButton*> buttons;
    for (int i = 0; i < 3 && i < spec.choices.size(); ++i)
      buttons.push_back(box.addButton(spec.choices[i], kRoles[i]));
    if (buttons.size() == 3) box.setEscapeButton(buttons[2]);
    // Of two choices the second changes nothing ("Put in place" or "OK"): Return and Escape
    // take it, so that no key press alone puts a result in the place of the mail.
    if (buttons.size() == 2) {
      box.setDefaultButton(buttons[1]);
      box.setEscapeButton(buttons[1]);
    }
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
      if (box.clickedButton() == buttons[i]) return kAnswers[i];
    return MessageBoxAnswer::Cancel;
  }
  const int answer = box.exec();
  if (!yesNo) return MessageBoxAnswer::Ok;
  return answer == QMessageBox::Yes ? MessageBoxAnswer::Yes : MessageBoxAnswer::No;
}

DialogProvider& CurrentDialogProvider() {
  static QtDialogProvider qtDialogs;
  return g_provider != nullptr ? *g_provider : qtDialogs;
}

void SetDialogProvider(DialogProvider* provider) {
  g_provider = provider;
}

std::optional<QString> FileDialog::Show() {
  FileDialogSpec spec = spec_;
  // Looked up at every showing, because a Window creates and deletes its widget during its own
  // lifetime.
  spec.owner = owner_ != nullptr ? owner_->Widget() : nullptr;
  return CurrentDialogProvider().AskFile(spec);
}

MessageBoxAnswer MessageBox::Show() {
  MessageBoxSpec spec = spec_;
  spec.owner = owner_ != nullptr ? owner_->Widget() : nullptr;
  return CurrentDialogProvider().AskMessage(spec);
}

}  // namespace vantrel::kit
