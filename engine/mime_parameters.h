// Content-Type and Content-Disposition fields parsed as RFC 2045 parameters, with the
// RFC 2231 forms (charset'language'%XX values, numbered pieces).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

struct MimeField {
  std::string Value;  // the field's first token, lower-cased: "multipart/mixed", "attachment"
  // Parameters in order as written: name lower-cased as written (e.g. "filename*0*"), value
  // unquoted (backslash escapes resolved), raw bytes.
  std::vector<std::pair<std::string, std::string>> Parameters;
};

// Parses a field body (everything after the colon). It may contain folding line ends, also
// inside quotes (they go; the blank after them stays); comments in parentheses outside
// quotes are ignored. Never fails: a missing ";" before a new "name=", stray blanks and an
// unterminated quote are taken as a reader would take them.
MimeField ParseMimeField(std::string_view body);

// The value of parameter `name` (any case): plain `name=`, or `name*=` (charset'lang'%XX,
// converted to UTF-8), or the pieces name*0, name*0*, name*1*, ... in any order, quoted or
// not, mixed; joined in numeric order, extended pieces percent-decoded, the whole converted
// from the charset the first piece names, control characters "_". A plain `name=` wins over the RFC
// 2231 forms wherever it stands in the field, as Python's email package (compat32) has it. Plain
// values come back as raw bytes (a boundary exactly as written). No value when absent.
std::optional<std::string> ParameterValue(const MimeField& field, std::string_view name);

// A file name for display and saving: ParameterValue; unless it was an RFC 2231 extended
// value, RFC 2047 words inside it are decoded and raw bytes made UTF-8. Control characters
// become "_"; blanks at both ends are trimmed. No value when absent or empty.
std::optional<std::string> FileNameParameter(const MimeField& field, std::string_view name);

}  // namespace vantrel
