#include "inline_parts.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "ascii_text.h"
#include "attachment_part.h"
#include "base64_line.h"
#include "header_fields.h"
#include "quoted_printable.h"

namespace vantrel {

namespace {

// HTML texts larger than this are looked into only this far: pictures are named near the
// top, and memory must not grow with a body.
constexpr std::size_t kLookedIntoBytes = std::size_t{4} << 20;

std::string DecodedQuotedPrintable(std::string_view text) {
  std::string decoded;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (DecodeQuotedPrintableLine(line, decoded)) decoded += '\n';
  }
  return decoded;
}

// Texts that mail programs write in base64 (many letters outside ASCII) come in lines; the
// line ends and any other character outside the alphabet are left out before decoding.
std::string DecodedBase64(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (const char c : text) {
    if (base64_detail::kValues[static_cast<unsigned char>(c)] < 64) clean += c;
  }
  std::vector<std::uint8_t> bytes;
  DecodeBase64Line(clean.data(), static_cast<std::int32_t>(clean.size()), bytes);
  return {bytes.begin(), bytes.end()};
}

// A cid: address is a URL: its %XX escapes stand for the bytes of the Content-ID.
std::string Unescaped(std::string_view address) {
  std::string id;
  AppendHexUnescaped(address, '%', id);
  return id;
}

// The Content-ID of a part header block, without its angle brackets; "" when none.
std::string ContentIdOf(std::string_view headerBlock) {
  std::string id;
  ForEachHeaderField(headerBlock, [&](std::string_view field) {
    if (!id.empty() || field.size() < 11 ||
        !EqualsIgnoringAsciiCase(field.substr(0, 11), "content-id:"))
      return;
    std::string_view value = FieldBody(field);
    const std::size_t open = value.find('<');
    const std::size_t close = value.find('>', open == std::string_view::npos ? 0 : open);
    if (open != std::string_view::npos && close != std::string_view::npos) {
      value = value.substr(open + 1, close - open - 1);
    } else {
      const std::size_t start = value.find_first_not_of(" \t\r\n");
      const std::size_t end = value.find_last_not_of(" \t\r\n");
      value = start == std::string_view::npos ? std::string_view()
                                              : value.substr(start, end - start + 1);
    }
    id.assign(value);
  });
  return id;
}

}  // namespace

void NoteContentIdsOfHtml(ProcessingState& state, std::int64_t start, std::int64_t end,
                          const PartInfo& htmlPart) {
  LineStream& stream = state.Stream;
  const std::int64_t resumeAt = stream.MailFilePosition();
  end = std::min<std::int64_t>(end, start + static_cast<std::int64_t>(kLookedIntoBytes));
  std::string html;
  stream.MoveMailFilePosition(start - resumeAt);
  for (std::string_view run; !(run = stream.ReadRunThrough(end)).empty();) html.append(run);
  stream.MoveMailFilePosition(resumeAt - stream.MailFilePosition());
  if (htmlPart.IsQuotedPrintable) html = DecodedQuotedPrintable(html);
  if (htmlPart.IsBase64) html = DecodedBase64(html);
  NoteContentIdsOfHtmlText(state, html);
}

void NoteContentIdsOfHtmlText(ProcessingState& state, std::string_view html) {
  html = html.substr(0, kLookedIntoBytes);
  for (std::size_t at = 0; (at = FindIgnoringCase(html, "cid:", at)) != std::string::npos;) {
    at += 4;
    const std::size_t stop = html.find_first_of("\"'<>() \t\r\n", at);
    const std::string id = Unescaped(html.substr(at, stop - at));
    if (!id.empty()) state.ContentIdsShown.push_back(id);
  }
}

bool IsShownInsideMessage(const ProcessingState& state) {
  const std::string_view block =
      std::string_view(state.PartHeaderBuffer).substr(state.PartDelimiterLength);
  const PartInfo info = ReadPartInfo(block);
  if (info.Disposition == "inline" && info.Type.starts_with("image/")) return true;
  if (state.Frame.Position.MultipartType != "multipart/related" && !state.Tnef.Open) return false;
  const std::string id = ContentIdOf(block);
  return !id.empty() && std::find(state.ContentIdsShown.begin(), state.ContentIdsShown.end(), id) !=
                            state.ContentIdsShown.end();
}

}  // namespace vantrel
