#include "thunderbird_placeholder.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "ascii_text.h"
#include "civil_date.h"
#include "header_fields.h"
#include "header_kind.h"

namespace vantrel {

namespace {

constexpr std::string_view kNote =
    "\nYou deleted an attachment from this message. The original MIME headers for the "
    "attachment were:\n";

// A parameter value in quotes, with the quote and the backslash escaped as RFC 2045
// quoted strings have them, so that no name can end the value early.
std::string Quoted(std::string_view value) {
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

// The Content-Type field of the part as it stands, without its name, the blanks after the
// colon and its line end; "" when the part has none.
std::string_view ContentTypeValue(std::string_view headerBlock) {
  std::string_view value;
  ForEachHeaderField(headerBlock, [&](std::string_view field) {
    if (!value.empty() || ClassifyHeaderLine(field) != HeaderKind::ContentType) return;
    value = FieldBody(field);
    const std::size_t start = value.find_first_not_of(" \t\r\n");
    const std::size_t end = value.find_last_not_of(" \t\r\n");
    value =
        start == std::string_view::npos ? std::string_view() : value.substr(start, end - start + 1);
  });
  return value;
}

// The delimiter line, the header lines `writeHeaders` writes, then the note and the
// original header block as it stands.
template <typename WriteHeaders>
void WritePart(ProcessingState& state, WriteHeaders&& writeHeaders) {
  LineStream& stream = state.Stream;
  const std::string block = std::move(state.PartHeaderBuffer);
  const std::size_t delimiterLength = state.PartDelimiterLength;
  state.PartHeaderBuffer.clear();
  state.PartDelimiterLength = 0;
  stream.WriteNewFile(std::string_view(block).substr(0, delimiterLength));
  writeHeaders(stream, std::string_view(block).substr(delimiterLength));
  stream.WriteAddedText(kNote);
  stream.WriteNewFile(std::string_view(block).substr(delimiterLength));
  // The line end that ended the removed body belongs to the delimiter after it.
  stream.WriteAddedText("\n");
}

}  // namespace

bool UsesThunderbirdPart(const ProcessingState& state) {
  return state.Options.Placeholders == PlaceholderStyle::Thunderbird &&
         !state.Attachment.IsWholeMessage;
}

void WriteThunderbirdDeletedPart(ProcessingState& state) {
  const std::string name = Quoted("Deleted: " + state.Attachment.Name);
  const std::string lines =
      "Content-Type: text/x-moz-deleted; name=" + name +
      "\nContent-Transfer-Encoding: 8bit\nContent-Disposition: inline; filename=" + name +
      "\nX-Mozilla-Altered: AttachmentDeleted; date=\"" + state.Options.PlaceholderDate + "\"\n";
  WritePart(state, [&](LineStream& stream, std::string_view) { stream.WriteAddedText(lines); });
}

void WriteThunderbirdDetachedPart(ProcessingState& state, const std::string& savedPath) {
  const std::string lines =
      "Content-Disposition: attachment; filename=" + Quoted(state.Attachment.Name) +
      "\nX-Mozilla-External-Attachment-URL: " + FileUrlOf(savedPath) +
      "\nX-Mozilla-Altered: AttachmentDetached; date=\"" + state.Options.PlaceholderDate + "\"\n";
  WritePart(state, [&](LineStream& stream, std::string_view headerBlock) {
    // The type with its parameters and its own folding, whose line ends are the mail file's.
    const std::string_view type = ContentTypeValue(headerBlock);
    if (!type.empty()) {
      stream.WriteAddedText("Content-Type: ");
      stream.WriteNewFile(type);
      stream.WriteAddedText("\n");
    }
    stream.WriteAddedText(lines);
  });
}

std::string FileUrlOf(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  const std::string full = ec ? path : absolute.lexically_normal().generic_string();
  std::string url = "file://";
  if (full.empty() || full[0] != '/') url += '/';  // a drive letter: file:///C:/...
  AppendPercentEncoded(full, "~/:", url);
  return url;
}

std::string AlteredDate(std::int64_t localSeconds) {
  static constexpr std::array<const char*, 7> kDays{"Thu", "Fri", "Sat", "Sun",
                                                    "Mon", "Tue", "Wed"};
  static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::int64_t days = FloorDiv(localSeconds, 86400);
  const std::int64_t second = localSeconds - days * 86400;
  const CivilDate date = CivilFromDays(days);
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %02lld %02lld:%02lld:%02lld %lld",
                kDays[static_cast<std::size_t>(days - FloorDiv(days, 7) * 7)],
                kMonths[static_cast<std::size_t>(date.Month - 1)], static_cast<long long>(date.Day),
                static_cast<long long>(second / 3600), static_cast<long long>(second / 60 % 60),
                static_cast<long long>(second % 60), static_cast<long long>(date.Year));
  return text;
}

}  // namespace vantrel
