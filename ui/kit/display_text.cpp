#include "display_text.h"

#include <QStringDecoder>

#include "windows1252.h"

namespace vantrel::kit {

namespace {

bool IsAscii(std::string_view bytes) {
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

QString FromWindows1252(std::string_view bytes) {
  return QString::fromStdString(Windows1252ToUtf8(bytes));
}

QString FromPathBearingText(std::string_view bytes) {
  if (IsAscii(bytes)) return FromWindows1252(bytes);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!utf8.hasError()) return text;
  return FromWindows1252(bytes);
}

}  // namespace vantrel::kit
