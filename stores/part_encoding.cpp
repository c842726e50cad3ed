#include "part_encoding.h"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace vantrel::stores {

namespace {

std::optional<std::string> ReadRange(const std::string& path, std::int64_t start,
                                     std::int64_t end) {
  std::ifstream in(path, std::ios::binary);
  if (!in || end < start) return std::nullopt;
  in.seekg(start);
  std::string bytes(static_cast<std::size_t>(end - start), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
  return bytes;
}

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Base64Lines(const std::string& bytes, std::size_t lineLength,
                        std::string_view lineEnd) {
  const std::size_t perLine = lineLength / 4 * 3;
  std::string out;
  std::vector<unsigned char> line(lineLength + 1);
  for (std::size_t at = 0; at < bytes.size(); at += perLine) {
    const std::size_t count = std::min(perLine, bytes.size() - at);
    const int written =
        EVP_EncodeBlock(line.data(), reinterpret_cast<const unsigned char*>(bytes.data() + at),
                        static_cast<int>(count));
    out.append(reinterpret_cast<const char*>(line.data()), static_cast<std::size_t>(written));
    out.append(lineEnd);
  }
  return out;
}

// How many line ends follow `encoded` to make `body`; -1 when `body` is no such thing.
std::int64_t LineEndsAfter(const std::string& body, const std::string& encoded,
                           std::string_view lineEnd) {
  if (body.size() < encoded.size() || body.compare(0, encoded.size(), encoded) != 0) return -1;
  std::int64_t count = 0;
  for (std::size_t at = encoded.size(); at < body.size(); at += lineEnd.size(), ++count)
    if (body.compare(at, lineEnd.size(), lineEnd) != 0) return -1;
  return count;
}

}  // namespace

PartEncoding CheckPartEncoding(const std::string& mailPath, std::int64_t bodyStart,
                               std::int64_t bodyEnd, const std::string& savedPath,
                               PartEncodingKind kind) {
  PartEncoding encoding;
  const std::optional<std::string> body = ReadRange(mailPath, bodyStart, bodyEnd);
  if (!body) return encoding;
  const std::size_t firstEnd = body->find('\n');
  const bool crlf = firstEnd != std::string::npos && firstEnd > 0 && (*body)[firstEnd - 1] == '\r';
  encoding.lineEnd = crlf ? "CRLF" : "LF";
  const std::string_view lineEnd = crlf ? "\r\n" : "\n";
  const auto lengthOf = [&](std::size_t start, std::size_t end) {
    std::size_t length = end - start;
    if (length > 0 && (*body)[end - 1] == '\r') --length;
    return static_cast<std::int64_t>(length);
  };
  if (kind == PartEncodingKind::AsItStands) {
    for (std::size_t start = 0; start < body->size();) {
      std::size_t end = body->find('\n', start);
      if (end == std::string::npos) end = body->size();
      encoding.lineLength = std::max(encoding.lineLength, lengthOf(start, end));
      start = end + 1;
    }
  } else {
    encoding.lineLength = lengthOf(0, firstEnd == std::string::npos ? body->size() : firstEnd);
  }
  const std::optional<std::string> saved = ReadWhole(savedPath);
  if (!saved) return encoding;
  std::int64_t after = -1;
  if (kind != PartEncodingKind::Base64) {
    after = LineEndsAfter(*body, *saved, lineEnd);
  } else if (const auto length = static_cast<std::size_t>(encoding.lineLength);
             length > 0 && length % 4 == 0) {
    after = LineEndsAfter(*body, Base64Lines(*saved, length, lineEnd), lineEnd);
  }
  encoding.exact = after >= 0;
  encoding.trailingLineEnds = std::max<std::int64_t>(after, 0);
  return encoding;
}

}  // namespace vantrel::stores
