/*
 * Writes single records of a flat stream and parses such a stream into a TnefContents, whose two
 * class strings decide whether it is a calendar item. The parser eats its view from the front, one
 * record a turn. Order matters only between files: type, cid and data go to the file opened last.
 * The body is chosen after the last record.
 */
#include "tnef_reader.h"

#include <charconv>

#include "charset.h"
#include "utf8.h"

namespace vantrel {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool NamesCalendarItem(std::string_view messageClass) {
  // The match is case-sensitive; the first two prefixes need their final dot, while the third also
  // takes longer names.
  return StartsWith(messageClass, "IPM.Microsoft Schedule.") ||
         StartsWith(messageClass, "IPM.Schedule.") || StartsWith(messageClass, "IPM.Appointment");
}

}  // namespace

bool TnefContents::IsCalendarItem() const {
  return NamesCalendarItem(MessageClass) || NamesCalendarItem(MapiMessageClass);
}

// Tag "cid" with bytes "ab" appends "cid 2\nab\n"; as the length is given, the bytes may hold line
// feeds themselves.
void AppendTnefRecord(std::string& out, std::string_view tag, std::string_view bytes) {
  out.append(tag);
  out += ' ';
  out += std::to_string(bytes.size());
  out += '\n';
  out.append(bytes);
  out += '\n';
}

// Empty input gives empty contents, not nullopt; a malformed record discards all that was gathered
// before it.
std::optional<TnefContents> ParseTnefRecords(std::string_view records) {
  TnefContents contents;
  std::string html, rtf, text, htmlCharset, textCharset;
  bool textIsUtf8 = false;
  while (!records.empty()) {
    const std::size_t blank = records.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view tag = records.substr(0, blank);
    records.remove_prefix(blank + 1);
    std::size_t length = 0;
    const auto [end, ec] = std::from_chars(records.data(), records.data() + records.size(), length);
    // The end is tested before *end is read, since the digits may run up to the end of the view.
    if (ec != std::errc() || end == records.data() + records.size() || *end != '\n')
      return std::nullopt;
    records.remove_prefix(static_cast<std::size_t>(end - records.data()) + 1);
    if (records.size() < length + 1 || records[length] != '\n') return std::nullopt;
    const std::string_view bytes = records.substr(0, length);
    records.remove_prefix(length + 1);
    if (tag == "class") {
      contents.MessageClass = bytes;
    } else if (tag == "mapi-class") {
      contents.MapiMessageClass = bytes;
    } else if (tag == "html") {
      html = bytes;
    } else if (tag == "rtf") {
      rtf = bytes;
    } else if (tag == "text" || tag == "text8") {
      text = bytes;
      // The flag is set with the bytes, so a later text or text8 record replaces both.
      textIsUtf8 = tag == "text";
    } else if (tag == "html-charset") {
      htmlCharset = bytes;
    } else if (tag == "text-charset") {
      textCharset = bytes;
    } else if (tag == "file" || tag == "file8") {
      // Valid UTF-8 stays, other bytes are read as windows-1252; no control character
      // may reach a listing line.
      std::string name = RawHeaderBytesToUtf8(bytes);
      // Masking expects well-formed UTF-8, so it must follow the conversion.
      MaskControlCharacters(name);
      contents.Files.push_back({std::move(name), {}, {}, {}});
    } else if (tag == "type" && !contents.Files.empty()) {
      contents.Files.back().MimeType = bytes;
    } else if (tag == "cid" && !contents.Files.empty()) {
      contents.Files.back().ContentId = bytes;
    } else if (tag == "data" && !contents.Files.empty()) {
      contents.Files.back().Data = bytes;
    }
  }
  // An empty html record counts as none, and the choice falls to rtf, then text.
  if (!html.empty()) {
    contents.BodyType = "text/html";
    contents.BodyCharset = htmlCharset;
    contents.Body = std::move(html);
  } else if (!rtf.empty()) {
    contents.BodyType = "text/rtf";
    contents.Body = std::move(rtf);
  } else if (!text.empty()) {
    contents.BodyType = "text/plain";
    // A text record ignores text-charset; text8 takes it, "" if none came.
    contents.BodyCharset = textIsUtf8 ? "UTF-8" : textCharset;
    contents.Body = std::move(text);
  }
  return contents;
}

}  // namespace vantrel
