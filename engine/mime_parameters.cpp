#include "mime_parameters.h"

#include <algorithm>
#include <cstddef>

#include "ascii_text.h"
#include "charset.h"
#include "encoded_word.h"
#include "utf8.h"

namespace vantrel {
namespace {

bool IsTokenEnd(char c) {
  return IsBlank(c) || c == ';' || c == '=' || c == '(' || c == '"';
}

// Reads a field body without its folding line ends.
class FieldReader {
 public:
  explicit FieldReader(std::string_view body) {
    text_.reserve(body.size());
    for (const char c : body) {
      if (c != '\r' && c != '\n') text_ += c;
    }
  }

  bool AtEnd() const { return at_ >= text_.size(); }
  char Peek() const { return text_[at_]; }
  void Skip() { ++at_; }
  std::size_t Position() const { return at_; }
  void MoveTo(std::size_t at) { at_ = at; }

  void SkipBlanksAndComments() {
    while (!AtEnd()) {
      if (IsBlank(Peek())) {
        Skip();
      } else if (Peek() == '(') {
        SkipComment();
      } else {
        break;
      }
    }
  }

  // Characters up to a blank, ";", "=", "(", '"' or the end.
  std::string ReadToken() {
    const std::size_t start = at_;
    while (!AtEnd() && !IsTokenEnd(Peek())) Skip();
    return text_.substr(start, at_ - start);
  }

  // At the opening quote: the content up to the closing quote or, when there is none, the
  // end. Only the escapes of a quote and of a backslash are resolved: a backslash before
  // any other character stays, as in the DOS paths that old mailers put into names.
  std::string ReadQuoted() {
    std::string value;
    Skip();
    while (!AtEnd() && Peek() != '"') {
      if (Peek() == '\\' && at_ + 1 < text_.size() &&
          (text_[at_ + 1] == '"' || text_[at_ + 1] == '\\')) {
        Skip();
      }
      value += Peek();
      Skip();
    }
    if (!AtEnd()) Skip();
    return value;
  }

  // An unquoted value: up to ";" or to blanks that come before another "name=" (a ";"
  // forgotten), comments left out, blanks at its end dropped. Blanks inside stay, as
  // mailers write unquoted names with blanks.
  std::string ReadUnquoted() {
    std::string value;
    while (!AtEnd() && Peek() != ';') {
      if (Peek() == '(') {
        SkipComment();
      } else if (IsBlank(Peek()) && BlanksBeforeNextParameter()) {
        break;
      } else {
        value += Peek();
        Skip();
      }
    }
    while (!value.empty() && IsBlank(value.back())) value.pop_back();
    return value;
  }

 private:
  // At "(": up to its matching ")", nested comments and escapes included.
  void SkipComment() {
    int depth = 0;
    while (!AtEnd()) {
      const char c = Peek();
      Skip();
      if (c == '\\') {
        if (!AtEnd()) Skip();
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        return;
      }
    }
  }

  bool BlanksBeforeNextParameter() {
    const std::size_t start = at_;
    SkipBlanksAndComments();
    const bool named = !ReadToken().empty();
    SkipBlanksAndComments();
    const bool next = named && !AtEnd() && Peek() == '=';
    at_ = start;
    return next;
  }

  std::string text_;
  std::size_t at_ = 0;
};

// One piece of an RFC 2231 value: `name*N` or `name*N*`; a lone `name*` is piece 0.
struct ValuePiece {
  unsigned long Index;
  bool Extended;
  std::string_view Value;
};

constexpr std::size_t kLongestPieceNumber = 6;

// The piece that parameter `parameterName` is of value `name`, if it is one.
std::optional<ValuePiece> PieceOf(std::string_view parameterName, std::string_view name,
                                  std::string_view value) {
  if (parameterName.size() <= name.size() || parameterName.substr(0, name.size()) != name ||
      parameterName[name.size()] != '*') {
    return std::nullopt;
  }
  std::string_view suffix = parameterName.substr(name.size() + 1);
  if (suffix.empty()) return ValuePiece{0, true, value};
  const bool extended = suffix.back() == '*';
  if (extended) suffix.remove_suffix(1);
  if (suffix.empty() || suffix.size() > kLongestPieceNumber) return std::nullopt;
  unsigned long index = 0;
  for (const char c : suffix) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<unsigned long>(c - '0');
  }
  return ValuePiece{index, extended, value};
}

struct ResolvedValue {
  std::string Text;
  bool Extended;  // RFC 2231 charset'lang'%XX: Text is UTF-8 already
};

std::optional<ResolvedValue> Resolve(const MimeField& field, std::string_view name) {
  const std::string lowerName = AsciiLowerCopy(name);
  for (const auto& [parameterName, value] : field.Parameters) {
    if (parameterName == lowerName) return ResolvedValue{value, false};
  }
  std::vector<ValuePiece> pieces;
  for (const auto& [parameterName, value] : field.Parameters) {
    if (std::optional<ValuePiece> piece = PieceOf(parameterName, lowerName, value)) {
      pieces.push_back(*piece);
    }
  }
  if (pieces.empty()) return std::nullopt;
  // In numeric order; of two pieces with one number, the first written counts.
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const ValuePiece& a, const ValuePiece& b) { return a.Index < b.Index; });
  pieces.erase(
      std::unique(pieces.begin(), pieces.end(),
                  [](const ValuePiece& a, const ValuePiece& b) { return a.Index == b.Index; }),
      pieces.end());

  std::string_view charset;
  std::string bytes;
  bool extended = false;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string_view value = pieces[i].Value;
    if (!pieces[i].Extended) {
      bytes += value;
      continue;
    }
    extended = true;
    if (i == 0) {
      const std::size_t charsetEnd = value.find('\'');
      const std::size_t languageEnd =
          charsetEnd == std::string_view::npos ? charsetEnd : value.find('\'', charsetEnd + 1);
      if (languageEnd != std::string_view::npos) {
        charset = value.substr(0, charsetEnd);
        value.remove_prefix(languageEnd + 1);
      }
    }
    AppendHexUnescaped(value, '%', bytes);
  }
  if (!extended) return ResolvedValue{std::move(bytes), false};
  std::optional<std::string> text;
  if (!charset.empty()) text = ConvertToUtf8(charset, bytes);
  if (!text) text = RawHeaderBytesToUtf8(bytes);
  // A "%0A" must not put a line end into a boundary or a name.
  MaskControlCharacters(*text);
  return ResolvedValue{std::move(*text), true};
}

}  // namespace

MimeField ParseMimeField(std::string_view body) {
  MimeField field;
  FieldReader reader(body);
  reader.SkipBlanksAndComments();
  const std::size_t start = reader.Position();
  field.Value = AsciiLowerCopy(reader.ReadToken());
  reader.SkipBlanksAndComments();
  if (!reader.AtEnd() && reader.Peek() == '=') {  // no value, the field begins with a parameter
    field.Value.clear();
    reader.MoveTo(start);
  }
  while (true) {
    reader.SkipBlanksAndComments();
    if (reader.AtEnd()) break;
    if (reader.Peek() == ';') {
      reader.Skip();
      continue;
    }
    std::string name = AsciiLowerCopy(reader.ReadToken());
    reader.SkipBlanksAndComments();
    if (name.empty() || reader.AtEnd() || reader.Peek() != '=') {
      // A stray character or a name without value: passed over.
      if (name.empty() && !reader.AtEnd()) {
        if (reader.Peek() == '"') {
          reader.ReadQuoted();
        } else {
          reader.Skip();
        }
      }
      continue;
    }
    reader.Skip();
    reader.SkipBlanksAndComments();
    std::string value =
        !reader.AtEnd() && reader.Peek() == '"' ? reader.ReadQuoted() : reader.ReadUnquoted();
    field.Parameters.emplace_back(std::move(name), std::move(value));
  }
  return field;
}

std::optional<std::string> ParameterValue(const MimeField& field, std::string_view name) {
  std::optional<ResolvedValue> resolved = Resolve(field, name);
  if (!resolved) return std::nullopt;
  return std::move(resolved->Text);
}

std::optional<std::string> FileNameParameter(const MimeField& field, std::string_view name) {
  std::optional<ResolvedValue> resolved = Resolve(field, name);
  if (!resolved) return std::nullopt;
  std::string text =
      resolved->Extended ? std::move(resolved->Text) : DecodeEncodedWords(resolved->Text);
  const auto notBlank = [](char c) { return !IsBlank(c); };
  text.erase(std::find_if(text.rbegin(), text.rend(), notBlank).base(), text.end());
  text.erase(text.begin(), std::find_if(text.begin(), text.end(), notBlank));
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace vantrel
