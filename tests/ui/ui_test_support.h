// Helpers of the window tests: one QApplication for the process, dialogs answered from a
// script, and a scratch folder that is also the working directory while a test runs.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include "dialogs.h"

namespace vantrel::testing {

// Creates the process's QApplication on first use (offscreen under CTest).
void EnsureApplication();

class ScriptedDialogs final : public kit::DialogProvider {
 public:
  ScriptedDialogs() { kit::SetDialogProvider(this); }
  ~ScriptedDialogs() override { kit::SetDialogProvider(nullptr); }

  // Answers, taken in order; an empty queue cancels a file dialog and answers No to Yes/No.
  std::deque<std::optional<QString>> files;
  std::deque<kit::MessageBoxAnswer> answers;
  // Called while the dialog would be open, before it answers.
  std::function<void(const kit::FileDialogSpec&)> onFile;
  std::function<void(const kit::MessageBoxSpec&)> onMessage;

  std::vector<kit::FileDialogSpec> fileRequests;
  std::vector<kit::MessageBoxSpec> messages;

  std::vector<QString> Captions() const;

  std::optional<QString> AskFile(const kit::FileDialogSpec& spec) override;
  kit::MessageBoxAnswer AskMessage(const kit::MessageBoxSpec& spec) override;
};

// A fresh folder, made the working directory until the object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  QString Path(const QString& name) const { return dir_.filePath(name); }
  std::string Dir() const;  // with its closing separator
  void Write(const QString& name, const QByteArray& bytes) const;
  QByteArray Read(const QString& name) const;
  bool Exists(const QString& name) const { return QFile::exists(Path(name)); }

 private:
  QTemporaryDir dir_;
  QString previous_;
};

// The child widget of that object name, or null.
template <typename T = QWidget>
T* Find(QWidget* window, const char* name) {
  return window != nullptr ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

}  // namespace vantrel::testing
