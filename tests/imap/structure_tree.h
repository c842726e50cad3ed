// A message's structure as an IMAP server describes it (its BODYSTRUCTURE, and each part's
// header block as BODY[n.MIME] gives it), for the tests of the structure scan: the message
// is split at the delimiters of the boundaries its header blocks name, and its parts are
// numbered as IMAP numbers them.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "attachment_part.h"
#include "header_fields.h"
#include "header_kind.h"
#include "mime_node.h"
#include "mime_parameters.h"

namespace vantrel::imap::testing {

// The line of `text` at `at`, with its line end.
inline std::string_view LineAt(std::string_view text, std::size_t at) {
  const std::size_t lf = text.find('\n', at);
  return text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf + 1 - at);
}

inline bool IsEmptyLine(std::string_view line) {
  return line == "\n" || line == "\r\n";
}

inline std::string_view WithoutLastLineEnd(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  return text;
}

struct Entity {
  std::string_view header;  // with the empty line that ends it
  std::string_view body;
};

inline Entity EntityOf(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view line = LineAt(text, at);
    at += line.size();
    if (IsEmptyLine(line)) return {text.substr(0, at), text.substr(at)};
  }
  return {text, {}};
}

// The parts between the delimiters of `boundary`; a part the body ends inside is one too.
inline std::vector<std::string_view> PartsOf(std::string_view body, const std::string& boundary) {
  const std::string delimiter = "--" + boundary;
  std::vector<std::string_view> parts;
  std::size_t start = std::string_view::npos;
  for (std::size_t at = 0; at < body.size();) {
    const std::string_view line = LineAt(body, at);
    if (line.starts_with(delimiter)) {
      if (start != std::string_view::npos)
        parts.push_back(WithoutLastLineEnd(body.substr(start, at - start)));
      if (line.substr(delimiter.size()).starts_with("--")) return parts;
      start = at + line.size();
    }
    at += line.size();
  }
  if (start != std::string_view::npos) parts.push_back(body.substr(start));
  return parts;
}

inline std::string ChildSection(const std::string& section, std::size_t n) {
  return section.empty() ? std::to_string(n) : section + "." + std::to_string(n);
}

// The parameters of the first field of `kind` in `header`, as a server reads them.
inline MimeField FirstField(std::string_view header, HeaderKind kind) {
  MimeField found;
  bool seen = false;
  ForEachHeaderField(header, [&](std::string_view field) {
    if (seen || ClassifyHeaderLine(field) != kind) return;
    seen = true;
    found = ParseMimeField(FieldBody(field));
  });
  return found;
}

// The lines a server counts in a body: its line ends, and a last line without one.
inline std::uint32_t LinesOf(std::string_view body) {
  std::uint32_t lines = 0;
  for (char c : body) lines += c == '\n';
  return lines + (!body.empty() && !body.ends_with('\n'));
}

// The body of each leaf by its section, as BODY[section] gives it.
using Bodies = std::map<std::string, std::string>;

// `withHeaders`: each node carries its header block, as the scan fetches them; without, the
// scan has the server's parse of the fields alone.
inline MimeNode NodeOf(std::string_view text, const std::string& section,
                       const std::string& singleSection, const std::string& headerSection,
                       bool inDigest, bool withHeaders, Bodies* bodies = nullptr) {
  const Entity entity = EntityOf(text);
  const PartInfo info = ReadPartInfo(entity.header);
  MimeNode node;
  node.headerSection = headerSection;
  if (withHeaders) node.header = std::string(entity.header);
  std::string type = info.Type;
  if (type.empty()) type = inDigest ? "message/rfc822" : "text/plain";
  const std::size_t slash = type.find('/');
  node.type = type.substr(0, slash);
  node.subtype = slash == std::string::npos ? std::string() : type.substr(slash + 1);
  node.typeParameters = FirstField(entity.header, HeaderKind::ContentType).Parameters;
  const MimeField disposition = FirstField(entity.header, HeaderKind::ContentDisposition);
  node.disposition = disposition.Value;
  node.dispositionParameters = disposition.Parameters;
  node.encoding = info.IsBase64 ? "base64" : info.IsQuotedPrintable ? "quoted-printable" : "7bit";
  if (info.IsMultipart()) {
    node.section = section;
    std::size_t n = 0;
    for (std::string_view part : PartsOf(entity.body, info.Boundary)) {
      const std::string child = ChildSection(section, ++n);
      node.children.push_back(NodeOf(part, child, child, child + ".MIME",
                                     info.Type == "multipart/digest", withHeaders, bodies));
    }
    return node;
  }
  node.section = singleSection;
  node.octets = static_cast<std::uint32_t>(entity.body.size());
  if (node.type == "text" || node.type == "message") node.lines = LinesOf(entity.body);
  if (bodies != nullptr) (*bodies)[singleSection] = std::string(entity.body);
  if (node.type == "message") {
    node.children.push_back(NodeOf(entity.body, singleSection, ChildSection(singleSection, 1),
                                   singleSection + ".HEADER", false, withHeaders, bodies));
  }
  return node;
}

inline MimeNode TreeOf(std::string_view message, bool withHeaders = true,
                       Bodies* bodies = nullptr) {
  return NodeOf(message, "", "1", "HEADER", false, withHeaders, bodies);
}

}  // namespace vantrel::imap::testing
