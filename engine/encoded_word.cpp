#include "encoded_word.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "ascii_text.h"
#include "base64_line.h"
#include "charset.h"
#include "header_kind.h"
#include "utf8.h"

namespace vantrel {
namespace {

// A stretch of the unfolded text: plain bytes, or an encoded word with its decoded bytes.
struct Piece {
  std::string_view Source;
  bool IsWord = false;
  std::string_view Charset;  // words only, without a language suffix
  std::string Bytes;         // words only
};

Piece PlainPiece(std::string_view source) {
  Piece piece;
  piece.Source = source;
  return piece;
}

// "_" is a blank and "=XX" (hex digits in either case) a byte; any other "=" stays.
std::string DecodeQ(std::string_view text) {
  std::string blanks(text);
  std::replace(blanks.begin(), blanks.end(), '_', ' ');
  std::string out;
  out.reserve(text.size());
  AppendHexUnescaped(blanks, '=', out);
  return out;
}

// Base64 read as Python's email package and most readers read it: padding optional,
// characters outside the alphabet (blanks a mailer put in) passed over, "=" ends the data.
// No value when the characters left cannot be base64 (one too many).
std::optional<std::string> DecodeB(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int carried = 0;
  for (const char c : text) {
    if (c == '=') break;
    const std::uint8_t value = base64_detail::kValues[static_cast<unsigned char>(c)];
    if (value == base64_detail::kOutsideAlphabet) continue;
    bits = (bits << 6) | value;
    if (++carried == 4) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8);
      out += static_cast<char>(bits);
      bits = 0;
      carried = 0;
    }
  }
  if (carried == 1) return std::nullopt;
  if (carried == 2) out += static_cast<char>(bits >> 4);
  if (carried == 3) {
    out += static_cast<char>(bits >> 10);
    out += static_cast<char>(bits >> 2);
  }
  return out;
}

constexpr std::size_t kNotAWord = std::string_view::npos;

// Where "?=" comes next from a position on. The words tried at every "=?" of a long text
// would each search to its end; the last search answers for every later position before
// what it found, and for earlier positions up to where it began.
class EndMarkerFinder {
 public:
  explicit EndMarkerFinder(std::string_view text) : text_(text) {}

  std::size_t From(std::size_t at) {
    constexpr std::size_t kNone = std::string_view::npos;
    if (searched_ && at < searchedFrom_) {
      const std::size_t before = text_.substr(0, searchedFrom_ + 1).find("?=", at);
      return before != kNone ? before : found_;
    }
    if (!searched_ || (found_ != kNone && found_ < at)) {
      searched_ = true;
      searchedFrom_ = at;
      found_ = text_.find("?=", at);
    }
    return found_;
  }

 private:
  std::string_view text_;
  bool searched_ = false;
  std::size_t searchedFrom_ = 0;
  std::size_t found_ = 0;
};

// The encoded word "=?charset?E?text?=" at `start`: sets `word` and returns the position
// after it, or kNotAWord.
std::size_t ReadEncodedWord(std::string_view text, std::size_t start, EndMarkerFinder& ends,
                            Piece& word) {
  const std::size_t charsetStart = start + 2;
  const std::size_t charsetEnd = text.find('?', charsetStart);
  if (charsetEnd == std::string_view::npos || charsetEnd + 2 >= text.size() ||
      text[charsetEnd + 2] != '?') {
    return kNotAWord;
  }
  std::string_view charset = text.substr(charsetStart, charsetEnd - charsetStart);
  charset = charset.substr(0, charset.find('*'));  // RFC 2231 language suffix
  for (const char c : charset) {
    if (IsBlank(c)) return kNotAWord;
  }
  const char encoding = AsciiLower(text[charsetEnd + 1]);
  if (charset.empty() || (encoding != 'b' && encoding != 'q')) return kNotAWord;
  const std::size_t encodedStart = charsetEnd + 3;
  const std::size_t encodedEnd = ends.From(encodedStart);
  if (encodedEnd == std::string_view::npos) return kNotAWord;
  const std::string_view encoded = text.substr(encodedStart, encodedEnd - encodedStart);
  if (encoding == 'q') {
    word.Bytes = DecodeQ(encoded);
  } else if (std::optional<std::string> bytes = DecodeB(encoded)) {
    word.Bytes = std::move(*bytes);
  } else {
    return kNotAWord;
  }
  if (!ConvertToUtf8(charset, {})) return kNotAWord;  // a charset the converter lacks
  word.IsWord = true;
  word.Charset = charset;
  word.Source = text.substr(start, encodedEnd + 2 - start);
  return encodedEnd + 2;
}

std::vector<Piece> SplitIntoPieces(std::string_view text) {
  std::vector<Piece> pieces;
  EndMarkerFinder ends(text);
  std::size_t plainStart = 0;
  std::size_t at = 0;
  while ((at = text.find("=?", at)) != std::string_view::npos) {
    Piece word;
    const std::size_t end = ReadEncodedWord(text, at, ends, word);
    if (end == kNotAWord) {
      ++at;
      continue;
    }
    if (at > plainStart) pieces.push_back(PlainPiece(text.substr(plainStart, at - plainStart)));
    pieces.push_back(std::move(word));
    plainStart = at = end;
  }
  if (plainStart < text.size()) pieces.push_back(PlainPiece(text.substr(plainStart)));
  return pieces;
}

std::string Unfold(std::string_view value) {
  std::string unfolded;
  unfolded.reserve(value.size());
  for (const char c : value) {
    if (c != '\r' && c != '\n') unfolded += c;
  }
  return unfolded;
}

}  // namespace

std::string DecodeHeaderValue(std::string_view value) {
  const std::string unfolded = Unfold(value);
  const std::vector<Piece> pieces = SplitIntoPieces(unfolded);
  std::string out;
  out.reserve(unfolded.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    if (!piece.IsWord) {
      const bool betweenWords = i > 0 && i + 1 < pieces.size() && pieces[i + 1].IsWord;
      if (!(betweenWords && IsAllBlanks(piece.Source))) out += RawHeaderBytesToUtf8(piece.Source);
      continue;
    }
    // This word and the following ones of its charset, blanks between them skipped.
    std::string bytes = piece.Bytes;
    for (;;) {
      std::size_t next = i + 1;
      if (next < pieces.size() && !pieces[next].IsWord && IsAllBlanks(pieces[next].Source)) ++next;
      if (next >= pieces.size() || !pieces[next].IsWord ||
          !EqualsIgnoringAsciiCase(pieces[next].Charset, piece.Charset)) {
        break;
      }
      bytes += pieces[next].Bytes;
      i = next;
    }
    out += ConvertToUtf8(piece.Charset, bytes).value_or(std::string());
  }
  MaskControlCharacters(out);
  return out;
}

std::string DecodeHeaderText(std::string_view field) {
  const std::size_t colon = field.find(':');
  if (colon == std::string_view::npos) return DecodeHeaderValue(field);
  std::size_t valueStart = colon + 1;
  while (valueStart < field.size() &&
         (IsBlank(field[valueStart]) || field[valueStart] == '\r' || field[valueStart] == '\n')) {
    ++valueStart;
  }
  return DecodeHeaderValue(field.substr(valueStart));
}

std::string DecodeEncodedWords(std::string_view text) {
  return DecodeHeaderValue(text);
}

}  // namespace vantrel
