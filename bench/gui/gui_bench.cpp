// The window's run over a generated mail file, Keep for every attachment, under Qt's
// offscreen platform: every stop answered at once by a script that presses "Do it", and the
// rest of the file in one click ("Rest…" at the first stop, Keep for every attachment, which
// goes on by itself without previews); each against the batch tool's --keep run of the same
// file in the same run (the baseline).
//
//   bench_gui [SIZE]      SIZE as tools/mailgen takes it (default 256M); best of 3 each
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "application_class.h"
#include "dialogs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Opens the one mail file, then none (the program ends), and answers every message box.
class ScriptedDialogs final : public vantrel::kit::DialogProvider {
 public:
  explicit ScriptedDialogs(QString mail) : mail_(std::move(mail)) {
    vantrel::kit::SetDialogProvider(this);
  }
  ~ScriptedDialogs() override { vantrel::kit::SetDialogProvider(nullptr); }
  std::optional<QString> AskFile(const vantrel::kit::FileDialogSpec&) override {
    if (opened_) return std::nullopt;
    opened_ = true;
    return mail_;
  }
  vantrel::kit::MessageBoxAnswer AskMessage(const vantrel::kit::MessageBoxSpec&) override {
    return vantrel::kit::MessageBoxAnswer::Ok;
  }

 private:
  QString mail_;
  bool opened_ = false;
};

QWidget* RestDialog() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == "RestForm" && top->isVisible()) return top;
  return nullptr;
}

// "Rest…" at the first stop and OK in its dialog (Keep, no filter: every attachment but a
// forwarded mail, where it stops).
double WindowRestRun(const std::string& mail, const std::string& programDir) {
  ScriptedDialogs dialogs(QString::fromStdString(mail));
  vantrel::ApplicationOptions options;
  options.form.programDirectory = programDir;
  vantrel::ApplicationClass program(options);
  QObject presser;
  // The dialog is looked for until it shows.
  std::function<void()> pressOk = [&] {
    QWidget* dialog = RestDialog();
    auto* ok = dialog != nullptr ? dialog->findChild<QPushButton*>("cb_RestOk") : nullptr;
    if (ok == nullptr) return QTimer::singleShot(1, &presser, pressOk);
    ok->click();
  };
  // Then "Do it" wherever the rule stops (a forwarded mail, which Keep walks into).
  bool restChosen = false;
  std::function<void()> pressRest = [&] {
    vantrel::Form1* form = program.MainForm();
    if (form == nullptr || !form->Exists()) return;
    auto* rest = form->Widget()->findChild<QPushButton*>("cb_Rest");
    auto* doIt = form->Widget()->findChild<QPushButton*>("cb_DoIt");
    if (!restChosen && rest != nullptr && rest->isVisible() && rest->isEnabled()) {
      restChosen = true;
      QTimer::singleShot(0, &presser, pressOk);
      rest->click();
    } else if (restChosen && !form->RunsByItself() && doIt != nullptr && doIt->isVisible() &&
               doIt->isEnabled()) {
      doIt->click();
    }
    QTimer::singleShot(0, &presser, pressRest);
  };
  QTimer::singleShot(0, &presser, pressRest);
  const auto start = Clock::now();
  program.Drive();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double WindowRun(const std::string& mail, const std::string& programDir) {
  ScriptedDialogs dialogs(QString::fromStdString(mail));
  vantrel::ApplicationOptions options;
  options.form.programDirectory = programDir;
  vantrel::ApplicationClass program(options);
  QObject presser;
  std::function<void()> pressDoIt = [&] {
    vantrel::Form1* form = program.MainForm();
    if (form == nullptr || !form->Exists()) return;
    auto* doIt = form->Widget()->findChild<QPushButton*>("cb_DoIt");
    if (doIt != nullptr && doIt->isVisible() && doIt->isEnabled()) doIt->click();
    QTimer::singleShot(0, &presser, pressDoIt);
  };
  QTimer::singleShot(0, &presser, pressDoIt);
  const auto start = Clock::now();
  program.Drive();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double BatchRun(const std::string& mail) {
  const std::string command = std::string(VANTREL_BATCH) + " --keep --quiet '" + mail + "'";
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) std::cerr << "bench_gui: " << command << " failed\n";
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::string size = argc > 1 ? argv[1] : "256M";
  QApplication platform(argc, argv);
  const fs::path work = fs::temp_directory_path() / "vantrel-bench-gui";
  fs::create_directories(work / "prog");
  const std::string mail = (work / "Inbox.mbox").string();
  const std::string generate = std::string("python3 ") + VANTREL_MAILGEN + " --size " + size +
                               " --share 0.7 --seed 5 --quiet -o '" + mail + "'";
  if (std::system(generate.c_str()) != 0) return 1;

  // Each run starts without the new file of the run before: freeing its pages would be
  // timed as part of whichever run came next.
  const fs::path newFile = work / "Inbox.new";
  double window = 1e9;
  double rest = 1e9;
  double batch = 1e9;
  const std::string programDir = (work / "prog").string() + "/";
  for (int i = 0; i < 3; ++i) {
    fs::remove(newFile);
    batch = std::min(batch, BatchRun(mail));
    fs::remove(newFile);
    window = std::min(window, WindowRun(mail, programDir));
    fs::remove(newFile);
    rest = std::min(rest, WindowRestRun(mail, programDir));
  }
  std::cout << "mail file " << mail << " (" << fs::file_size(mail) / (1 << 20) << " MiB)\n"
            << "vantrel-batch --keep: " << batch << " s (baseline)\n"
            << "window, Keep at every stop: " << window << " s, " << window / batch
            << " times the baseline (target: at most 1.2)\n"
            << "window, the rest in one click at the first stop: " << rest << " s, " << rest / batch
            << " times the baseline (target: at most 1.2)\n";
  fs::remove_all(work);
  return 0;
}
