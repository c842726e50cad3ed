#include "structure_sizes.h"

#include <string>

#include "quoted_printable.h"

namespace vantrel::imap {

namespace {

struct Base64Lines {
  std::int64_t lineEnds = 0;
  std::int64_t lineEndWidth = 2;  // CR LF, or LF alone
};

// The line ends inside a base64 body of `octets` bytes, from its first bytes: empty lines
// at its start, then full lines as long as its first line of text.
Base64Lines Base64LinesOf(std::int64_t octets, std::string_view start) {
  Base64Lines lines;
  std::int64_t skipped = 0;
  for (;;) {
    const std::size_t lf = start.find('\n');
    if (lf == std::string_view::npos) return lines;  // one line of text
    lines.lineEndWidth = lf > 0 && start[lf - 1] == '\r' ? 2 : 1;
    if (lf + 1 != static_cast<std::size_t>(lines.lineEndWidth)) {
      const std::int64_t full = static_cast<std::int64_t>(lf + 1);
      const std::int64_t rest = octets - skipped;
      lines.lineEnds += (rest + lines.lineEndWidth + full - 1) / full - 1;
      return lines;
    }
    ++lines.lineEnds;  // an empty line
    skipped += static_cast<std::int64_t>(lf + 1);
    start.remove_prefix(lf + 1);
  }
}

// The line ends a body holds that the engine counts as one byte.
std::int64_t CrLfLineEnds(std::string_view body) {
  std::int64_t count = 0;
  for (std::size_t at = body.find("\r\n"); at != std::string_view::npos;
       at = body.find("\r\n", at + 2))
    ++count;
  return count;
}

}  // namespace

ShownSizes SizesOf(const StructureAttachment& attachment, std::string_view body) {
  const auto octets = static_cast<std::int64_t>(attachment.octets);
  ShownSizes sizes;
  if (attachment.isBase64) {
    const Base64Lines lines = Base64LinesOf(octets, body);
    const std::int64_t characters = octets - lines.lineEnds * lines.lineEndWidth;
    sizes.mailKB = (characters + lines.lineEnds + 1) / 1000 + 1;
    sizes.fileKB = characters * 3 / 4 / 1000 + 1;
    return sizes;
  }
  // Text and messages: the server counts their lines; other parts' are counted here.
  const std::int64_t lineEnds = attachment.lines > 0 ? attachment.lines - 1 : CrLfLineEnds(body);
  sizes.mailKB = (octets - lineEnds + 1) / 1000 + 1;
  sizes.fileKB =
      attachment.isQuotedPrintable ? DecodedQuotedPrintableSize(body) / 1000 + 1 : sizes.mailKB;
  return sizes;
}

std::int64_t DecodedQuotedPrintableSize(std::string_view body) {
  std::int64_t size = 0;
  std::string decoded;
  while (!body.empty()) {
    const std::size_t lf = body.find('\n');
    std::string_view line = body.substr(0, lf);
    std::int64_t lineEnd = lf == std::string_view::npos ? 0 : 1;
    if (lineEnd == 1 && line.ends_with('\r')) {
      line.remove_suffix(1);
      lineEnd = 2;
    }
    body = lf == std::string_view::npos ? std::string_view() : body.substr(lf + 1);
    decoded.clear();
    const bool hardBreak = DecodeQuotedPrintableLine(line, decoded);
    size += static_cast<std::int64_t>(decoded.size()) + (hardBreak ? lineEnd : 0);
  }
  return size;
}

}  // namespace vantrel::imap
