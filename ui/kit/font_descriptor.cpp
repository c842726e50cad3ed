/*
 * Turns descriptor text into a QFont in two steps: ParseFontDescriptor splits and checks the text,
 * and MakeFont builds the font, with InstalledFace choosing the face name. Malformed text gives no
 * value, whereas a face that is not installed is no error.
 */
#include "font_descriptor.h"

#include <charconv>

#include <QFontDatabase>
#include <QStringList>

namespace vantrel::kit {

namespace {

constexpr std::string_view kBoldSuffix = ".Bold";

// Stand-ins for the classic dialog face, narrowest suitable first.
const QStringList& DialogFaceStandIns() {
  static const QStringList kFaces = {"Liberation Sans", "Arial", "DejaVu Sans", "Noto Sans",
                                     "Nimbus Sans"};
  return kFaces;
}

QString InstalledFace(const QString& wanted) {
  const QStringList families = QFontDatabase::families();
  if (families.contains(wanted, Qt::CaseInsensitive)) return wanted;
  if (wanted.compare("MS Sans Serif", Qt::CaseInsensitive) == 0 ||
      wanted.compare("MS Shell Dlg", Qt::CaseInsensitive) == 0) {
    for (const QString& face : DialogFaceStandIns()) {
      if (families.contains(face, Qt::CaseInsensitive)) return face;
    }
  }
  return wanted;  // left to Qt's own matching
}

}  // namespace

std::optional<FontDescriptor> ParseFontDescriptor(std::string_view text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  FontDescriptor result;
  const auto [end, error] = std::from_chars(text.data(), text.data() + dot, result.points);
  // The digits must fill everything before the first dot: "8.Arial" gives 8, while "8pt.Arial",
  // "0.Arial" and a number too large for int are rejected.
  if (error != std::errc() || end != text.data() + dot || result.points <= 0) return std::nullopt;
  std::string_view rest = text.substr(dot + 1);
  // The size must exceed the suffix so that a face remains: in "8..Bold" the rest is just ".Bold",
  // which is not stripped and then fails the dot check below, as "8.Arial.Italic" does.
  if (rest.size() > kBoldSuffix.size() && rest.ends_with(kBoldSuffix)) {
    result.bold = true;
    rest.remove_suffix(kBoldSuffix.size());
  }
  if (rest.empty() || rest.find('.') != std::string_view::npos) return std::nullopt;
  result.face = std::string(rest);
  return result;
}

QFont MakeFont(const FontDescriptor& descriptor) {
  QFont font(InstalledFace(QString::fromStdString(descriptor.face)));
  font.setPointSize(descriptor.points);
  font.setBold(descriptor.bold);
  font.setStyleHint(QFont::SansSerif);
  // Integer metrics, as the dialog manager measures, so that layouts do not drift with hinting.
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

}  // namespace vantrel::kit
