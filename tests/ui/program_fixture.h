// The whole program in-process: a scratch folder as working directory with the program
// directory "prog/" inside it, scripted dialogs, and steps run from inside the message loop.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QObject>
#include <QTimer>

#include "application_class.h"
#include "ui_test_support.h"

namespace vantrel::testing {

class ProgramFixture : public ::testing::Test {
 protected:
  using Step = std::function<void(QWidget* mainWindow)>;

  static void SetUpTestSuite() { EnsureApplication(); }
  void SetUp() override { QDir().mkpath(scratch.Path("prog")); }

  std::string ProgramDir() const { return scratch.Dir() + "prog/"; }

  // Drives the program to its end and returns its exit status. The steps run one after
  // the other once the message loop runs, as long as the main window exists and the run
  // does not go on by itself; each step schedules the next, so whatever a step queued (a
  // close request, the run's next step) comes first.
  int RunProgram(std::vector<Step> steps = {}, const std::string& mainTemplate = "ID_Form1") {
    ApplicationOptions options;
    options.form.programDirectory = ProgramDir();
    options.mainTemplate = mainTemplate;
    options.form.pathToOpen = pathToOpen.value_or("");
    ApplicationClass program(options);
    QObject stepper;  // a step left over when the program ends dies with it
    std::size_t next = 0;
    std::function<void()> runNext = [&] {
      if (next == steps.size()) return;
      Form1* form = program.MainForm();
      if (form == nullptr || !form->Exists()) return;
      // While the rule for the rest goes on by itself, the user watches.
      if (form->RunsByItself()) return QTimer::singleShot(0, &stepper, runNext);
      steps[next++](form->Widget());
      QTimer::singleShot(0, &stepper, runNext);
    };
    if (!steps.empty()) QTimer::singleShot(0, &stepper, runNext);
    return program.Drive();
  }

  ScratchFolder scratch;
  ScriptedDialogs dialogs;
  // The program's argument, if any.
  std::optional<std::string> pathToOpen;
};

}  // namespace vantrel::testing
