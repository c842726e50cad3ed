// A fake window for engine tests: records every call and answers dialogs from scripts.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "window_port.h"

namespace vantrel::testing {

// Keeps the state a window would show and hands out scripted dialog answers, so a test can run the
// engine with no user present. Setter calls overwrite the state maps and append a line to `log`,
// so a test can check the final picture or the path to it. Dialog calls return at once: each
// stores its request, then uses up the front of its answer queue, so answers must be queued before
// the engine asks. Work posted through Later waits until the test calls RunLater.
class RecordingWindow : public WindowPort {
 public:
  // Scripted answers, taken in order; when a queue is empty the dialog is cancelled
  // (no file) or the message box answers No (Yes/No) or Ok.
  std::deque<std::optional<std::string>> openAnswers;
  std::deque<std::optional<std::string>> saveAnswers;
  // One queue serves message boxes of all kinds and answers are not checked against the buttons
  // offered, so an unexpected box uses up the answer meant for the next.
  std::deque<MessageAnswer> messageAnswers;
  std::deque<std::optional<RestFields>> restAnswers;

  // What the window shows now.
  std::map<Control, std::string> text;
  std::map<Control, bool> visible;
  std::map<Control, bool> enabled;
  std::map<Control, bool> checked;
  std::string title;
  int busyFrame = 101;
  bool closeRequested = false;
  int repaints = 0;
  int arrangeCalls = 0;

  // What happened, in order.
  std::vector<std::string> log;
  // File dialogs, busy frames and repaints leave no line in `log`, so their place among the other
  // calls cannot be read back.
  std::vector<MessageRequest> messages;
  std::vector<FileDialogRequest> openRequests;
  std::vector<FileDialogRequest> saveRequests;
  std::vector<RestFields> restRequests;
  std::vector<int> busyFrames;
  std::vector<std::vector<std::uint8_t>> bitmapPreviews;
  std::vector<std::vector<std::uint8_t>> jpegPreviews;

  std::string Text(Control c) const {
    auto it = text.find(c);
    return it == text.end() ? std::string() : it->second;
  }
  // A control missing from the map was never set and counts as visible; find keeps the lookup from
  // inserting an entry.
  bool Visible(Control c) const {
    auto it = visible.find(c);
    return it == visible.end() ? true : it->second;
  }
  bool Enabled(Control c) const {
    auto it = enabled.find(c);
    return it == enabled.end() ? true : it->second;
  }
  bool Checked(Control c) const {
    auto it = checked.find(c);
    return it != checked.end() && it->second;
  }
  // Captions of the message boxes shown so far.
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.caption);
    return out;
  }

  void SetText(Control c, std::string_view t) override {
    text[c] = std::string(t);
    log.push_back(std::string("text ") + ControlName(c) + "=" + std::string(t));
  }
  void SetVisible(Control c, bool v) override {
    visible[c] = v;
    log.push_back(std::string(v ? "show " : "hide ") + ControlName(c));
  }
  void SetEnabled(Control c, bool e) override {
    enabled[c] = e;
    log.push_back(std::string(e ? "enable " : "disable ") + ControlName(c));
  }
  void SetChecked(Control c, bool on) override {
    // The three options act as one radio group: all are cleared, then the chosen one is set below.
    // With Delete on, checking Detach leaves only Detach true, and no uncheck line is logged.
    if (on &&
        (c == Control::optb_Detach || c == Control::optb_Delete || c == Control::optb_Retain)) {
      checked[Control::optb_Detach] = checked[Control::optb_Delete] =
          checked[Control::optb_Retain] = false;
    }
    checked[c] = on;
    log.push_back(std::string(on ? "check " : "uncheck ") + ControlName(c));
  }
  void SetTitle(std::string_view t) override {
    title = std::string(t);
    log.push_back("title " + title);
  }
  void RepaintNow() override { ++repaints; }
  // Steps run by RunLater, as the event loop would run them.
  std::deque<std::function<void()>> later;
  void Later(std::function<void()> step) override { later.push_back(std::move(step)); }
  // Runs the steps waiting, and those they post, up to `limit` of them; the number run.
  int RunLater(int limit = 1000000) {
    int run = 0;
    while (!later.empty() && run < limit) {
      // Taken off the queue before it runs, so steps it posts line up behind those waiting. One
      // step that posts one more gives 2; with a limit of 1 the result is 1 and the new step stays
      // queued.
      auto step = std::move(later.front());
      later.pop_front();
      step();
      ++run;
    }
    return run;
  }
  void ArrangeForRun() override {
    ++arrangeCalls;
    log.push_back("arrange");
    // Written straight to the map, so the log gets no show or hide lines.
    for (Control c : {Control::label_Wait, Control::label_Included, Control::label_Processed,
                      Control::pictbttn_Timer})
      visible[c] = false;
    visible[Control::label_InProcess] = true;
  }
  void SetBusyFrame(int id) override {
    busyFrame = id;
    busyFrames.push_back(id);
  }
  void ShowBitmapPreview(const std::vector<std::uint8_t>& data) override {
    bitmapPreviews.push_back(data);
    log.push_back("bitmap preview");
  }
  void ShowJpegPreview(const std::vector<std::uint8_t>& data) override {
    jpegPreviews.push_back(data);
    log.push_back("jpeg preview");
  }
  std::optional<std::string> AskOpenFile(const FileDialogRequest& r) override {
    openRequests.push_back(r);
    return Take(openAnswers);
  }
  std::optional<std::string> AskSaveFile(const FileDialogRequest& r) override {
    saveRequests.push_back(r);
    return Take(saveAnswers);
  }
  MessageAnswer ShowMessage(const MessageRequest& r) override {
    messages.push_back(r);
    log.push_back("message " + r.caption);
    if (!messageAnswers.empty()) {
      MessageAnswer a = messageAnswers.front();
      messageAnswers.pop_front();
      return a;
    }
    if (r.buttons == MessageButtons::ThreeWays) return MessageAnswer::Cancel;
    return r.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
  }
  std::optional<RestFields> AskRest(const RestFields& preset) override {
    restRequests.push_back(preset);
    log.push_back("rest dialog");
    return Take(restAnswers);
  }
  void RequestClose() override {
    closeRequested = true;
    log.push_back("close");
  }

 private:
  // The caller cannot tell a used-up script from a scripted nullopt: both mean cancelled.
  template <typename T>
  static std::optional<T> Take(std::deque<std::optional<T>>& q) {
    if (q.empty()) return std::nullopt;
    auto v = q.front();
    q.pop_front();
    return v;
  }
};

}  // namespace vantrel::testing
