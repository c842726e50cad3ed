// The standard file dialogs and modal message boxes. Every one of them goes through the
// current DialogProvider: Qt's own dialogs normally, a scripted provider in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

class QWidget;

namespace vantrel::kit {

class Window;

enum class FileDialogMode { Open, Save };

struct FileDialogSpec {
  FileDialogMode mode = FileDialogMode::Open;
  QWidget* owner = nullptr;
  QString title;
  QString initialFolder;  // empty: where the platform opens by default
  QString proposedName;
  QString filterDescription;  // empty: every file is listed
  QString filterPattern;
  std::uint32_t flags = 0;  // the common-dialog flag word
  // Open only: the folders Open takes as they are instead of entering them (none when empty).
  std::function<bool(const QString& folder)> opensFolder;
};

// ThreeWays: three buttons named by the spec's `choices`, answered Yes, No and Cancel.
enum class MessageBoxButtons { Ok, YesNo, ThreeWays };
enum class MessageBoxIcon { None, Error, Information, Warning };
enum class MessageBoxAnswer { Ok, Yes, No, Cancel };

struct MessageBoxSpec {
  QWidget* owner = nullptr;
  QString caption;
  QString text;
  MessageBoxIcon icon = MessageBoxIcon::None;
  MessageBoxButtons buttons = MessageBoxButtons::Ok;
  QStringList choices;
};

class DialogProvider {
 public:
  virtual ~DialogProvider() = default;
  // The chosen path, or no value when the user cancelled.
  virtual std::optional<QString> AskFile(const FileDialogSpec& spec) = 0;
  virtual MessageBoxAnswer AskMessage(const MessageBoxSpec& spec) = 0;
};

// Qt's QFileDialog and QMessageBox.
class QtDialogProvider final : public DialogProvider {
 public:
  std::optional<QString> AskFile(const FileDialogSpec& spec) override;
  MessageBoxAnswer AskMessage(const MessageBoxSpec& spec) override;
};

DialogProvider& CurrentDialogProvider();
// Null puts Qt's dialogs back. The provider must outlive its use.
void SetDialogProvider(DialogProvider* provider);

// A file dialog object of a window: configured once, shown as often as needed.
class FileDialog {
 public:
  explicit FileDialog(FileDialogMode mode) { spec_.mode = mode; }

  void SetOwner(Window* owner) { owner_ = owner; }
  void SetFlags(std::uint32_t flags) { spec_.flags = flags; }
  void SetTitle(const QString& title) { spec_.title = title; }
  void SetInitialFolder(const QString& folder) { spec_.initialFolder = folder; }
  void SetProposedName(const QString& name) { spec_.proposedName = name; }
  void SetFolderChoice(std::function<bool(const QString& folder)> opensFolder) {
    spec_.opensFolder = std::move(opensFolder);
  }
  void SetFilter(const QString& description, const QString& pattern) {
    spec_.filterDescription = description;
    spec_.filterPattern = pattern;
  }
  const FileDialogSpec& Spec() const { return spec_; }

  // Modal; the chosen path, or no value when the user cancelled.
  std::optional<QString> Show();

 private:
  FileDialogSpec spec_;
  Window* owner_ = nullptr;
};

// A message box object of a window: style, caption and text are set before each use.
class MessageBox {
 public:
  void SetOwner(Window* owner) { owner_ = owner; }
  void SetStyle(MessageBoxButtons buttons, MessageBoxIcon icon) {
    spec_.buttons = buttons;
    spec_.icon = icon;
  }
  void SetCaption(const QString& caption) { spec_.caption = caption; }
  void SetText(const QString& text) { spec_.text = text; }
  void SetChoices(const QStringList& choices) { spec_.choices = choices; }

  MessageBoxAnswer Show();

 private:
  MessageBoxSpec spec_;
  Window* owner_ = nullptr;
};

}  // namespace vantrel::kit
