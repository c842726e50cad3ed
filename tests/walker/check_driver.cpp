// Walks a mail file and logs what the engine offered and showed, for the Python checks
// (python_check.py, clients_check.py). Each attachment is deleted or detached in turn, or
// with --keep kept. The log holds, one record a line, fields split by tabs, with backslash,
// tab, CR and LF written as \\, \t, \r and \n:
//   stop  INDEX  NAME  deleted|saved|kept  SAVED-PATH  COUNT (the message's, as shown)
//   mail  COUNT  SENDER  RECIPIENT  SUBJECT     (what the window showed for that message)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "decision.h"
#include "processing_run.h"
#include "recording_window.h"
#include "save_name.h"

namespace {

using vantrel::Control;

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

// Logs the sender, recipient and subject each message was shown with. A message's fields
// are final when the next message's count appears (its fields are cleared right after);
// the last message's are those before the end of the run clears the fields, which begins
// with the date box.
class HeaderLoggingWindow : public vantrel::testing::RecordingWindow {
 public:
  explicit HeaderLoggingWindow(std::ostream& log) : log_(log) {}

  void SetText(Control c, std::string_view t) override {
    if (c == Control::textb_MailsProcessed) {
      LogMessage(Fields());
      count_ = std::string(t);
      newMessage_ = true;
    } else if (c == Control::TextbDate && t.empty()) {
      if (!newMessage_) beforeClearing_ = Fields();
    } else if (!t.empty()) {
      newMessage_ = false;
    }
    RecordingWindow::SetText(c, t);
  }
  // At the end of the run: the last message's fields.
  void Finish() { LogMessage(beforeClearing_.empty() ? Fields() : beforeClearing_); }

 private:
  std::string Fields() const {
    return Escaped(Text(Control::TextbSender)) + '\t' + Escaped(Text(Control::TextbRecipient)) +
           '\t' + Escaped(Text(Control::TextbSubject));
  }
  void LogMessage(const std::string& fields) {
    if (!count_.empty()) log_ << "mail\t" << count_ << '\t' << fields << '\n';
    beforeClearing_.clear();
  }

  std::ostream& log_;
  std::string count_;
  std::string beforeClearing_;
  bool newMessage_ = false;  // between a message's count and its first field shown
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
  HeaderLoggingWindow window(log);
  NoSettings settings;
  ProcessingState state(window, settings);
  window.openAnswers.push_back(std::string(files[0]));
  StartProcessingRun(state);
  for (int index = 0; state.State == RunState::Waiting; ++index) {
    // A forwarded mail is kept and walked, so that the files inside it are removed and
    // checked one by one.
    const DecisionChoice choice = keep || state.IsForwardedMail ? DecisionChoice::Keep
                                  : index % 2 == 1              ? DecisionChoice::Detach
                                                                : DecisionChoice::Delete;
    std::string path;
    if (choice == DecisionChoice::Detach) {
      path = folder + "/" + std::to_string(index) + "-" + ProposedSaveName(state.SaveFileName);
      window.saveAnswers.push_back(path);
    }
    const char* action = choice == DecisionChoice::Detach   ? "saved"
                         : choice == DecisionChoice::Delete ? "deleted"
                                                            : "kept";
    log << "stop\t" << index << '\t' << Escaped(state.AttachmentName) << '\t' << action << '\t'
        << Escaped(path) << '\t' << window.Text(Control::textb_MailsProcessed) << '\n';
    SetChoice(state, choice);
    if (DoItClicked(state) != DecisionResult::CarriedOut) {
      std::cerr << "attachment " << index << " stayed undecided\n";
      window.Finish();
      return 1;
    }
  }
  window.Finish();
  return state.Outcome == RunOutcome::Completed ? 0 : 1;
}
