// A window without widgets, for the front ends and tools that have none: it keeps the texts
// the engine shows and ignores every other change of the display. The dialogs and message
// boxes are the deriving class's to answer.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "window_port.h"

namespace vantrel {

class TextOnlyWindow : public WindowPort {
 public:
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
  void RequestClose() override {}

 private:
  static std::size_t Index(Control control) { return static_cast<std::size_t>(control); }
  std::array<std::string, kControlCount> texts_;
};

}  // namespace vantrel
