// Font descriptors as the templates and the window code write them: the point size, a dot,
// the face name and optionally ".Bold", as in "8.MS Sans Serif.Bold".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QFont>

namespace vantrel::kit {

struct FontDescriptor {
  int points = 8;
  std::string face;
  bool bold = false;
};

// No value when the text is no descriptor (no size, no face, or an unknown suffix).
std::optional<FontDescriptor> ParseFontDescriptor(std::string_view text);

// The font to draw with. Faces this machine lacks ("MS Sans Serif" on Linux) are drawn
// in an installed sans-serif of similar width, so that texts still fit their controls.
QFont MakeFont(const FontDescriptor& descriptor);

}  // namespace vantrel::kit
