// A window for the fuzz targets: keeps the texts the engine shows and the captions of its
// message boxes, answers the dialogs from queues, and records nothing else, so that a run
// costs little more than the engine's own work.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_only_window.h"

namespace vantrel::fuzz {

class HeadlessWindow final : public TextOnlyWindow {
 public:
  std::optional<std::string> openAnswer;
  std::deque<std::optional<std::string>> saveAnswers;  // empty: the save dialog is cancelled
  std::deque<MessageAnswer> questionAnswers;           // empty: Yes/No questions answer No
  std::vector<std::string> captions;
  bool closeRequested = false;

  std::optional<std::string> AskOpenFile(const FileDialogRequest&) override { return openAnswer; }
  std::optional<std::string> AskSaveFile(const FileDialogRequest&) override {
    if (saveAnswers.empty()) return std::nullopt;
    std::optional<std::string> answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
  }
  MessageAnswer ShowMessage(const MessageRequest& request) override {
    captions.push_back(request.caption);
    if (request.buttons != MessageButtons::YesNo) return MessageAnswer::Ok;
    if (questionAnswers.empty()) return MessageAnswer::No;
    const MessageAnswer answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
  }
  void RequestClose() override { closeRequested = true; }
};

}  // namespace vantrel::fuzz
