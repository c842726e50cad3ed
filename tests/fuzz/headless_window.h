// A window for the fuzz targets: keeps the texts the engine shows and the captions of its
// message boxes, answers the dialogs from queues, and records nothing else, so that a run
// costs little more than the engine's own work.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window_port.h"

namespace vantrel::fuzz {

class HeadlessWindow final : public WindowPort {
 public:
  std::optional<std::string> openAnswer;
  std::deque<std::optional<std::string>> saveAnswers;  // empty: the save dialog is cancelled
  std::deque<MessageAnswer> questionAnswers;           // empty: Yes/No questions answer No
  std::vector<std::string> captions;
  bool closeRequested = false;

  const std::string& Text(Control control) const { return texts_[Index(control)]; }

  void SetText(Control control, std::string_view text) override {
    texts_[Index(control)] = std::string(text);
  }
  void SetVisible(Control, bool) override {}
  void SetEnabled(Control, bool) override {}
  void SetChecked(Control, bool) override {}
  void SetTitle(std::string_view) override {}
  void RepaintNow() override {}
  void ArrangeForRun() override {}
  void SetBusyFrame(int) override {}
  void ShowBitmapPreview(const std::vector<std::uint8_t>&) override {}
  void ShowJpegPreview(const std::vector<std::uint8_t>&) override {}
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

 private:
  static std::size_t Index(Control control) { return static_cast<std::size_t>(control); }
  std::array<std::string, kControlCount> texts_;
};

}  // namespace vantrel::fuzz
