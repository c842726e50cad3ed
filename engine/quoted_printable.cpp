#include "quoted_printable.h"

#include "ascii_text.h"

namespace vantrel {

void QuotedPrintableLine::Take(std::string_view piece, std::string& out) {
  std::size_t at = 0;
  while (at < piece.size()) {
    const char c = piece[at];
    if (waiting_.empty()) {
      // The usual run of characters that are neither blank nor "=" settles at once.
      const std::size_t end = piece.find_first_of(" \t=", at);
      const std::size_t stop = end == std::string_view::npos ? piece.size() : end;
      out.append(piece.substr(at, stop - at));
      if (stop < piece.size()) waiting_ += piece[stop];
      at = stop + 1;
      continue;
    }
    if (waiting_[0] == '=' && waiting_.size() == 1 && HexDigitValue(c) >= 0) {
      waiting_ += c;
    } else if (waiting_[0] == '=' && waiting_.size() == 2 && HexDigitValue(waiting_[1]) >= 0 &&
               HexDigitValue(c) >= 0) {
      out += static_cast<char>(HexDigitValue(waiting_[1]) * 16 + HexDigitValue(c));
      waiting_.clear();
    } else if (IsBlank(c) && (waiting_.size() == 1 || IsBlank(waiting_.back()))) {
      // Blanks at the end of the line are dropped, and an "=" before them is a soft break.
      waiting_ += c;
    } else {
      // What waited stands as it is; `c` is taken again with nothing waiting.
      out.append(waiting_);
      waiting_.clear();
      continue;
    }
    ++at;
  }
}

bool QuotedPrintableLine::End(std::string& out) {
  // Blanks at the end of an encoded line were added in transport; they are no data.
  while (!waiting_.empty() && IsBlank(waiting_.back())) waiting_.pop_back();
  const bool soft = waiting_ == "=";
  if (!soft) out.append(waiting_);
  waiting_.clear();
  return !soft;
}

bool DecodeQuotedPrintableLine(std::string_view text, std::string& out) {
  QuotedPrintableLine line;
  line.Take(text, out);
  return line.End(out);
}

}  // namespace vantrel
