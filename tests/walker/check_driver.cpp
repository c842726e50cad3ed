// Walks a mail file removing every attachment, Delete and Detach in turn, and logs each stop
// as a line "index TAB name TAB deleted|saved TAB path" for tests/walker/python_check.py.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "decision.h"
#include "processing_run.h"
#include "recording_window.h"
#include "save_name.h"

int main(int argc, char** argv) {
  using namespace vantrel;
  if (argc != 4) {
    std::cerr << "usage: check_driver MAILFILE SAVEFOLDER LOG\n";
    return 2;
  }
  const std::string folder = argv[2];
  std::ofstream log(argv[3], std::ios::binary);
  testing::RecordingWindow window;
  NoSettings settings;
  ProcessingState state(window, settings);
  window.openAnswers.push_back(std::string(argv[1]));
  StartProcessingRun(state);
  for (int index = 0; state.State == RunState::Waiting; ++index) {
    const bool detach = index % 2 == 1;
    std::string path;
    if (detach) {
      path = folder + "/" + std::to_string(index) + "-" + ProposedSaveName(state.AttachmentName);
      window.saveAnswers.push_back(path);
    }
    log << index << '\t' << state.AttachmentName << '\t' << (detach ? "saved" : "deleted") << '\t'
        << path << '\n';
    const std::int64_t at = state.Stream.MailFilePosition();
    SetChoice(state, detach ? DecisionChoice::Detach : DecisionChoice::Delete);
    DoItClicked(state);
    if (state.State == RunState::Waiting && state.Stream.MailFilePosition() == at) {
      std::cerr << "attachment " << index << " stayed undecided\n";
      return 1;
    }
  }
  return state.Outcome == RunOutcome::Completed ? 0 : 1;
}
