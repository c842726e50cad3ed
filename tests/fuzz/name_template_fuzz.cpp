// Fuzz target of name templates. The input's first line is the template, the lines after it
// the date, sender, subject, folder and attachment name. Whatever they hold, a template read
// makes only components that every common disk takes and that stay below their folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "name_template.h"
#include "utf8.h"

namespace vantrel::fuzz {
namespace {

// Steps through the text by the length ScanUtf8Sequence reports and stops at the first malformed
// sequence; empty text counts as well formed.
bool IsWellFormedUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Sequence sequence = ScanUtf8Sequence(text.substr(at));
    if (!sequence.WellFormed) return false;
    at += sequence.Length;
  }
  return true;
}

// Searches for the encoded bytes rather than decoded characters, so it also works on text that is
// not valid UTF-8.
bool HoldsBidiControl(std::string_view text) {
  for (std::string_view control : {"\xD8\x9C", "\xE2\x80\x8E", "\xE2\x80\x8F", "\xE2\x80\xAA",
                                   "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE",
                                   "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9"})
    if (text.find(control) != std::string_view::npos) return true;
  return false;
}

// Holds one path component to the rules for names on disk. The emptiness check stands first
// because back() below needs at least one character; the limit of 200 counts bytes, not
// characters.
void CheckComponent(const std::string& component, bool fieldsWellFormed) {
  Check(!component.empty() && component.size() <= 200, "a component of 1 to 200 bytes", component);
  Check(component != "." && component != "..", "no . or .. component", component);
  Check(component.back() != '.' && component.back() != ' ', "no trailing dot or blank", component);
  for (char c : component) {
    // Where char is signed, bytes from 0x80 up are negative and would fail the comparison with
    // 0x20 without this cast.
    const auto u = static_cast<unsigned char>(c);
    Check(u >= 0x20 && u != 0x7F, "no control character", component);
    Check(std::string_view("<>:\"|?*/\\").find(c) == std::string_view::npos,
          "no character Windows forbids", component);
  }
  Check(!HoldsBidiControl(component), "no bidirectional control", component);
  // Malformed fields may leave malformed bytes in a component, so only well-formed input can show
  // that shortening split a character.
  if (fieldsWellFormed) Check(IsWellFormedUtf8(component), "cut between characters", component);
}

}  // namespace
}  // namespace vantrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantrel;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  // With <=, an empty input still gives one empty line, and an input ending in LF gives an empty
  // line after it.
  for (std::size_t at = 0; at <= input.size() && lines.size() < 6;) {
    std::size_t end = input.find('\n', at);
    // The sixth line takes all the rest, line feeds included, so the attachment name can hold
    // control characters.
    if (end == std::string_view::npos || lines.size() == 5) end = input.size();
    lines.emplace_back(input.substr(at, end - at));
    at = end + 1;
  }
  // Short inputs leave the missing fields empty, so the indexing below stays in range.
  lines.resize(6);
  std::string error;
  const std::optional<NameTemplate> parsed = NameTemplate::Parse(lines[0], error);
  if (!parsed) {
    // Refusing a template is a valid outcome, but only with a reason.
    fuzz::Check(!error.empty(), "a refused template says why", lines[0]);
    return 0;
  }
  const NameFields fields{lines[1], lines[2], lines[3], lines[4], lines[5]};
  bool wellFormed = true;
  // The template counts too, since its own text can end up in a component.
  for (std::size_t i = 0; i < lines.size(); ++i)
    wellFormed = wellFormed && fuzz::IsWellFormedUtf8(lines[i]);
  const std::vector<std::string> path = parsed->Expand(fields);
  fuzz::Check(!path.empty(), "a path of at least a file name", lines[0]);
  for (const std::string& component : path) fuzz::CheckComponent(component, wellFormed);
  return 0;
}
