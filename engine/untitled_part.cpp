/*
 * Tells which parts without a file name count as attachments, and supplies the pieces a name for
 * them can be built from: the part's position and an extension for its type. The functions keep no
 * state and read only their arguments and a constant table. Types and dispositions are compared
 * byte for byte, so only lower-case values without parameters can match.
 */
#include "untitled_part.h"

#include <array>

namespace vantrel {

namespace {

struct TypeExtension {
  std::string_view Type;
  std::string_view Extension;
};

// The types mail programs commonly send unnamed, with the extension their files carry.
constexpr std::array<TypeExtension, 28> kExtensions{{
    {"application/pdf", "pdf"},
    {"application/zip", "zip"},
    {"application/x-zip-compressed", "zip"},
    {"application/gzip", "gz"},
    {"application/msword", "doc"},
    {"application/vnd.ms-excel", "xls"},
    {"application/vnd.ms-powerpoint", "ppt"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
    {"application/vnd.oasis.opendocument.text", "odt"},
    {"application/vnd.oasis.opendocument.spreadsheet", "ods"},
    {"application/rtf", "rtf"},
    {"application/ics", "ics"},
    {"image/jpeg", "jpg"},
    {"image/pjpeg", "jpg"},
    {"image/png", "png"},
    {"image/gif", "gif"},
    {"image/bmp", "bmp"},
    {"image/tiff", "tif"},
    {"image/webp", "webp"},
    {"audio/mpeg", "mp3"},
    {"audio/wav", "wav"},
    {"video/mp4", "mp4"},
    {"text/plain", "txt"},
    {"text/html", "html"},
    {"text/calendar", "ics"},
    {"message/rfc822", "eml"},
}};

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr stops at the end of a shorter text, which then compares unequal instead of being read
  // past its end.
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string PartNumber(const PartPosition& position) {
  // Multipart "1" gives "1" before its first part and "1.2" once two parts are opened.
  if (position.PartsOpened == 0) return position.MultipartNumber;
  return position.MultipartNumber + "." + std::to_string(position.PartsOpened);
}

std::string ExtensionForType(std::string_view type) {
  // No type stands in two rows, so their order is free. The extension comes back without a dot.
  for (const TypeExtension& row : kExtensions) {
    if (row.Type == type) return std::string(row.Extension);
  }
  return {};
}

bool IsUntitledAttachment(std::string_view type, std::string_view disposition,
                          const PartPosition& position) {
  const std::string_view around = position.MultipartType;
  // Must come before the disposition test: a picture in multipart/related is refused even when
  // marked "attachment".
  if (around == "multipart/alternative" || around == "multipart/related") return false;
  if (StartsWith(type, "multipart/") || StartsWith(type, "message/")) return false;
  // An explicit "attachment" is enough in the remaining containers, even for text/plain.
  if (disposition == "attachment") return true;
  // A part without a Content-Type is text/plain.
  return around == "multipart/mixed" && !type.empty() && !StartsWith(type, "text/");
}

}  // namespace vantrel
