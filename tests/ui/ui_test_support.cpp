/*
 * Stands in for the user and the file system around a window test. A dialog request is recorded
 * first, then its callback runs, and only then is the queue read, so a callback can still push the
 * answer to the request it was called for. The scratch folder switches the working directory on
 * construction and back on destruction.
 */
#include "ui_test_support.h"

#include <QApplication>
#include <QFile>

namespace vantrel::testing {

void EnsureApplication() {
  if (QApplication::instance() != nullptr) return;
  // QApplication keeps referring to argc and argv for its whole life, so they must be static.
  static int argc = 1;
  static char name[] = "vantrel-test";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // lives as long as the process
}

std::vector<QString> ScriptedDialogs::Captions() const {
  std::vector<QString> captions;
  for (const auto& message : messages) captions.push_back(message.caption);
  return captions;
}

std::optional<QString> ScriptedDialogs::AskFile(const kit::FileDialogSpec& spec) {
  fileRequests.push_back(spec);
  if (onFile) onFile(spec);
  if (files.empty()) return std::nullopt;
  auto answer = files.front();
  files.pop_front();
  return answer;
}

kit::MessageBoxAnswer ScriptedDialogs::AskMessage(const kit::MessageBoxSpec& spec) {
  messages.push_back(spec);
  if (onMessage) onMessage(spec);
  // A box with only OK takes nothing from the queue, so scripts list answers to real questions
  // only.
  if (spec.buttons == kit::MessageBoxButtons::Ok) return kit::MessageBoxAnswer::Ok;
  if (answers.empty())
    return spec.buttons == kit::MessageBoxButtons::ThreeWays ? kit::MessageBoxAnswer::Cancel
                                                             : kit::MessageBoxAnswer::No;
  const auto answer = answers.front();
  answers.pop_front();
  return answer;
}

ScratchFolder::ScratchFolder() : previous_(QDir::currentPath()) {
  QDir::setCurrent(dir_.path());
}

ScratchFolder::~ScratchFolder() {
  QDir::setCurrent(previous_);
}

std::string ScratchFolder::Dir() const {
  return QFile::encodeName(dir_.path()).toStdString() + "/";
}

void ScratchFolder::Write(const QString& name, const QByteArray& bytes) const {
  QFile file(Path(name));
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

QByteArray ScratchFolder::Read(const QString& name) const {
  QFile file(Path(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace vantrel::testing
