#include "part_encoding.h"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace vantrel::stores {

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 16;

// The body's bytes, read a piece at a time: an attachment may be larger than memory.
class BodyReader {
 public:
  BodyReader(const MailPlace& mail, std::int64_t start, std::int64_t end)
      : left_(std::max<std::int64_t>(0, end - start)) {
    if (mail.bytes) {
      // In memory the body is where it lies.
      ok_ = start >= 0 && end <= static_cast<std::int64_t>(mail.bytes->size());
      if (ok_) memory_ = mail.bytes->substr(static_cast<std::size_t>(start));
      return;
    }
    in_.open(mail.path, std::ios::binary);
    if (in_) in_.seekg(start);
    ok_ = static_cast<bool>(in_);
  }
  bool Ok() const { return ok_; }
  // The next byte, or -1 at the body's end or on a read error (then !Ok()).
  int Next() {
    if (at_ == buffer_.size() && !Refill()) return -1;
    return static_cast<unsigned char>(buffer_[at_++]);
  }
  // Whether the next bytes are `bytes`.
  bool Expect(std::string_view bytes) {
    for (char c : bytes)
      if (Next() != static_cast<unsigned char>(c)) return false;
    return true;
  }

 private:
  bool Refill() {
    if (left_ == 0 || !ok_) return false;
    if (memory_) {
      buffer_.assign(
          memory_->substr(0, static_cast<std::size_t>(std::min<std::int64_t>(left_, kPiece))));
      memory_->remove_prefix(buffer_.size());
      left_ -= static_cast<std::int64_t>(buffer_.size());
      at_ = 0;
      return true;
    }
    buffer_.resize(static_cast<std::size_t>(std::min<std::int64_t>(left_, kPiece)));
    if (!in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()))) {
      ok_ = false;
      return false;
    }
    left_ -= static_cast<std::int64_t>(buffer_.size());
    at_ = 0;
    return true;
  }
  std::ifstream in_;
  std::optional<std::string_view> memory_;  // the rest of a body in memory
  std::int64_t left_;
  std::string buffer_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// The first line's length without its line end; with `longest` the longest line's.
std::int64_t LineLength(const MailPlace& mail, std::int64_t start, std::int64_t end, bool longest) {
  BodyReader body(mail, start, end);
  std::int64_t result = 0;
  std::int64_t length = 0;
  int previous = -1;
  for (int c; (c = body.Next()) >= 0; previous = c) {
    if (c != '\n') {
      ++length;
      continue;
    }
    result = std::max(result, length - (previous == '\r' ? 1 : 0));
    length = 0;
    if (!longest) return result;
  }
  return std::max(result, length);
}

// The line end of the body's first line.
bool FirstLineEndsInCrLf(const MailPlace& mail, std::int64_t start, std::int64_t end) {
  BodyReader body(mail, start, end);
  int previous = -1;
  for (int c; (c = body.Next()) >= 0; previous = c)
    if (c == '\n') return previous == '\r';
  return false;
}

// Compares the body with the saved file encoded again, then counts the line ends after it;
// -1 when the body is not that.
std::int64_t LineEndsAfterEncoded(BodyReader& body, const std::string& savedPath, bool base64,
                                  std::size_t lineLength, std::string_view lineEnd) {
  std::ifstream saved(savedPath, std::ios::binary);
  if (!saved) return -1;
  // Base64 goes in whole lines: a piece of whole lines' input bytes at a time.
  const std::size_t perLine = base64 ? lineLength / 4 * 3 : 0;
  const std::size_t pieceBytes =
      base64 ? std::max<std::size_t>(1, kPiece / perLine) * perLine : kPiece;
  std::vector<char> piece(pieceBytes);
  std::vector<unsigned char> line(lineLength + 1);
  for (;;) {
    saved.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto count = static_cast<std::size_t>(saved.gcount());
    if (count == 0) break;
    if (!base64) {
      if (!body.Expect(std::string_view(piece.data(), count))) return -1;
    } else {
      for (std::size_t at = 0; at < count; at += perLine) {
        const std::size_t n = std::min(perLine, count - at);
        const int written =
            EVP_EncodeBlock(line.data(), reinterpret_cast<const unsigned char*>(piece.data() + at),
                            static_cast<int>(n));
        if (!body.Expect(std::string_view(reinterpret_cast<const char*>(line.data()),
                                          static_cast<std::size_t>(written))) ||
            !body.Expect(lineEnd))
          return -1;
      }
    }
    if (count < piece.size()) break;
  }
  if (saved.bad()) return -1;
  std::int64_t lineEnds = 0;
  for (;;) {
    const int c = body.Next();
    if (c < 0) return body.Ok() ? lineEnds : -1;
    if (c != static_cast<unsigned char>(lineEnd[0]) || !body.Expect(lineEnd.substr(1))) return -1;
    ++lineEnds;
  }
}

}  // namespace

PartEncoding CheckPartEncoding(const MailPlace& mail, std::int64_t bodyStart, std::int64_t bodyEnd,
                               const std::string& savedPath, PartEncodingKind kind) {
  PartEncoding encoding;
  const bool crlf = FirstLineEndsInCrLf(mail, bodyStart, bodyEnd);
  encoding.lineEnd = crlf ? "CRLF" : "LF";
  encoding.lineLength = LineLength(mail, bodyStart, bodyEnd, kind == PartEncodingKind::AsItStands);
  const std::string_view lineEnd = crlf ? "\r\n" : "\n";
  const bool base64 = kind == PartEncodingKind::Base64;
  const auto length = static_cast<std::size_t>(encoding.lineLength);
  if (base64 && (length == 0 || length % 4 != 0)) return encoding;
  BodyReader body(mail, bodyStart, bodyEnd);
  if (!body.Ok()) return encoding;
  const std::int64_t after = LineEndsAfterEncoded(body, savedPath, base64, length, lineEnd);
  encoding.exact = after >= 0;
  encoding.trailingLineEnds = std::max<std::int64_t>(after, 0);
  return encoding;
}

}  // namespace vantrel::stores
