#include "structure_sizes.h"

namespace vantrel::imap {

namespace {

// Line ends inside a base64 body of `octets` bytes whose full lines hold `width` characters.
std::int64_t Base64LineEnds(std::int64_t octets, std::string_view bodyStart) {
  const std::size_t lf = bodyStart.find('\n');
  if (lf == std::string_view::npos) return 0;  // one line
  const std::int64_t lineEnd = lf > 0 && bodyStart[lf - 1] == '\r' ? 2 : 1;
  const std::int64_t full = static_cast<std::int64_t>(lf + 1);
  return (octets + lineEnd + full - 1) / full - 1;
}

}  // namespace

ShownSizes SizesOf(const StructureAttachment& attachment, std::string_view bodyStart) {
  const auto octets = static_cast<std::int64_t>(attachment.octets);
  ShownSizes sizes;
  if (attachment.isBase64) {
    const std::int64_t lineEnds = Base64LineEnds(octets, bodyStart);
    const std::size_t lf = bodyStart.find('\n');
    const std::int64_t endWidth =
        lf != std::string_view::npos && lf > 0 && bodyStart[lf - 1] == '\r' ? 2 : 1;
    const std::int64_t characters = octets - lineEnds * endWidth;
    sizes.mailKB = (characters + lineEnds + 1) / 1000 + 1;
    sizes.fileKB = characters * 3 / 4 / 1000 + 1;
    return sizes;
  }
  // Text: the server counts its lines; quoted-printable is shown at its size as it stands.
  const std::int64_t lineEnds = attachment.lines > 0 ? attachment.lines - 1 : 0;
  sizes.mailKB = (octets - lineEnds + 1) / 1000 + 1;
  sizes.fileKB = sizes.mailKB;
  return sizes;
}

}  // namespace vantrel::imap
