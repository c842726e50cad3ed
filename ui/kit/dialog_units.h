// Dialog units: positions and sizes in templates are given in units of the template's dialog
// font, a quarter of its average character width horizontally and an eighth of its height
// vertically, as the Windows dialog manager computes them.
#pragma once

#include <QFont>
#include <QRect>

namespace vantrel::kit {

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& dialogFont);
  DialogUnits(int baseWidth, int baseHeight) : baseWidth_(baseWidth), baseHeight_(baseHeight) {}

  int X(int units) const;
  int Y(int units) const;
  QRect Rect(int x, int y, int width, int height) const;

  int BaseWidth() const { return baseWidth_; }
  int BaseHeight() const { return baseHeight_; }

 private:
  int baseWidth_;   // average character width in pixels
  int baseHeight_;  // character height in pixels
};

}  // namespace vantrel::kit
