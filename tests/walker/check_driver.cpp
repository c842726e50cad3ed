// Walks a mail file and logs what the engine offered and showed, for the Python checks
// (python_check.py, clients_check.py). Each attachment is deleted or detached in turn, or
// with --keep kept. The log holds, one record a line, fields split by tabs, with backslash,
// tab, CR and LF written as \\, \t, \r and \n:
//   stop  INDEX  NAME  deleted|saved|kept  SAVED-PATH  COUNT (the message's, as shown)
//   mail  COUNT  SENDER  RECIPIENT  SUBJECT     (what the run reported for that message)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "decision.h"
#include "processing_run.h"
#include "recording_listener.h"
#include "save_name.h"

namespace {

std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Logs the sender, recipient and subject each message was reported with.
class HeaderLoggingListener : public vantrel::testing::RecordingListener {
 public:
  explicit HeaderLoggingListener(std::ostream& log) : log_(log) {}

  void MessageBegins(const vantrel::MessageFound& m) override {
    RecordingListener::MessageBegins(m);
    if (m.number == 0) return;
    log_ << "mail\t" << m.number << '\t' << Escaped(m.sender) << '\t' << Escaped(m.recipient)
         << '\t' << Escaped(m.subject) << '\n';
  }

 private:
  std::ostream& log_;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace vantrel;
  const bool keep = argc == 5 && std::string_view(argv[1]) == "--keep";
  if (argc != 4 && !keep) {
    std::cerr << "usage: check_driver [--keep] MAILFILE SAVEFOLDER LOG\n";
    return 2;
  }
  char** files = argv + (keep ? 2 : 1);
  const std::string folder = files[1];
  std::ofstream log(files[2], std::ios::binary);
  HeaderLoggingListener listener(log);
  ProcessingState state(listener);
  StartProcessingRun(state, std::string(files[0]));
  for (int index = 0; state.State == RunState::Waiting; ++index) {
    // A forwarded mail is kept and walked, so that the files inside it are removed and
    // checked one by one.
    const DecisionChoice choice = keep || listener.attachment.isForwardedMail ? DecisionChoice::Keep
                                  : index % 2 == 1 ? DecisionChoice::Detach
                                                   : DecisionChoice::Delete;
    std::string path;
    if (choice == DecisionChoice::Detach) {
      path = folder + "/" + std::to_string(index) + "-" +
             ProposedSaveName(listener.attachment.saveName);
    }
    const char* action = choice == DecisionChoice::Detach   ? "saved"
                         : choice == DecisionChoice::Delete ? "deleted"
                                                            : "kept";
    log << "stop\t" << index << '\t' << Escaped(listener.attachment.name) << '\t' << action << '\t'
        << Escaped(path) << '\t' << listener.attachment.message << '\n';
    const DecisionResult result = choice == DecisionChoice::Detach
                                      ? DetachTo(state, path, Overwrite::No).result
                                      : CarryOut(state, choice);
    if (result != DecisionResult::CarriedOut) {
      std::cerr << "attachment " << index << " stayed undecided\n";
      return 1;
    }
  }
  return state.Outcome == RunOutcome::Completed ? 0 : 1;
}
