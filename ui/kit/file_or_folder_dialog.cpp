/*
 * Runs a QFileDialog subclass whose Open button can return a folder. AskFileOrFolder executes the
 * dialog and then reads Chosen. When the dialog is accepted, FolderToOpen decides whether the
 * current state names a folder the predicate takes; if not, Qt's normal handling goes on.
 * LetOpenTakeFolder uses the same test to enable the button, so button and accept follow one rule.
 */
#include "file_or_folder_dialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

namespace vantrel::kit {

namespace {

class FileOrFolderDialog final : public QFileDialog {
 public:
  FileOrFolderDialog(const FileDialogSpec& spec, const QString& filter, Options options)
      : QFileDialog(spec.owner, spec.title, spec.initialFolder, filter),
        opensFolder_(spec.opensFolder) {
    // Must come before the child lookups below: the line edit and button box exist only in Qt's
    // own widget dialog. The lookups go by Qt's internal object names, so either may come back
    // null, which later code checks for.
    setOptions(options | DontUseNativeDialog);
    setFileMode(ExistingFile);
    setAcceptMode(AcceptOpen);
    nameEdit_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
      open_ = buttons->button(QDialogButtonBox::Open);
    // Qt's dialog turns Open off while nothing is selected, also in a folder this dialog
    // opens: it is turned on again after each such change, once Qt's own update is done.
    if (open_ != nullptr) open_->installEventFilter(this);
    connect(this, &QFileDialog::directoryEntered, this, &FileOrFolderDialog::LetOpenTakeFolder,
            Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, &FileOrFolderDialog::LetOpenTakeFolder, Qt::QueuedConnection);
  }

  QString Chosen() const {
    // Set only by accept for a folder. Otherwise value(0) gives the selected file, or an empty
    // string for an empty list, which AskFileOrFolder reports as no choice.
    if (!chosenFolder_.isEmpty()) return chosenFolder_;
    return selectedFiles().value(0);
  }

 protected:
  void accept() override {
    const QString folder = FolderToOpen();
    if (folder.isEmpty()) {
      QFileDialog::accept();  // a file, or a folder to enter
      return;
    }
    chosenFolder_ = folder;
    // Skips QFileDialog::accept, which would enter the folder instead of closing the dialog.
    QDialog::accept();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only a switch to disabled is answered, so the enabling done by LetOpenTakeFolder does not
    // trigger another round.
    if (watched == open_ && event->type() == QEvent::EnabledChange && !open_->isEnabled())
      QMetaObject::invokeMethod(this, &FileOrFolderDialog::LetOpenTakeFolder, Qt::QueuedConnection);
    return QFileDialog::eventFilter(watched, event);
  }

 private:
  // The folder Open takes as it stands now, or none.
  QString FolderToOpen() const {
    if (!opensFolder_) return QString();
    const QString typed = nameEdit_ != nullptr ? nameEdit_->text() : QString();
    if (typed == QLatin1String("..")) return QString();  // going up stays going up
    const QStringList selected = selectedFiles();
    QString folder;
    if (selected.size() == 1 && QFileInfo(selected.front()).isDir()) {
      folder = selected.front();
    } else if (selected.isEmpty() && typed.isEmpty()) {
      // With nothing selected and the name field empty, the folder on show is the candidate; the
      // predicate below still has to accept it.
      folder = directory().absolutePath();
    }
    if (folder.isEmpty() || !opensFolder_(folder)) return QString();
    return QFileInfo(folder).absoluteFilePath();
  }

  void LetOpenTakeFolder() {
    if (open_ != nullptr && !open_->isEnabled() && !FolderToOpen().isEmpty())
      open_->setEnabled(true);
  }

  std::function<bool(const QString&)> opensFolder_;
  QLineEdit* nameEdit_ = nullptr;
  QPushButton* open_ = nullptr;
  QString chosenFolder_;
};

}  // namespace

std::optional<QString> AskFileOrFolder(const FileDialogSpec& spec, const QString& filter,
                                       QFileDialog::Options options) {
  FileOrFolderDialog dialog(spec, filter, options);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QString chosen = dialog.Chosen();
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

}  // namespace vantrel::kit
