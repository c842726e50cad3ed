#include "maildir_name.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

namespace vantrel::stores {

namespace {

bool IsInfoSeparator(char c) {
  return c == ':' || c == ';' || c == '!';
}

// The host part of a unique name: '/' and ':' would break the name, so they are written as
// octal escapes as the Maildir rules have them.
std::string HostPart() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "localhost";
  std::string out;
  for (const char* p = host; *p != '\0'; ++p) {
    if (*p == '/') {
      out += "\\057";
    } else if (*p == ':') {
      out += "\\072";
    } else if (*p == ';' || *p == '!' || *p == ',') {
      // A ',' would start the fields when the name is parsed again, and ';' or '!' can open an
      // info part.
      out += '_';
    } else {
      out += *p;
    }
  }
  return out;
}

// A size is used only for a field the original has, so unmeasured zeros do no harm when it has
// neither.
std::string SizeFields(const MaildirName& original, const MessageSizes& sizes) {
  std::string fields;
  if (original.HasField('S')) fields += ",S=" + std::to_string(sizes.bytes);
  if (original.HasField('W')) fields += ",W=" + std::to_string(sizes.withCrLf);
  return fields;
}

std::string InfoPart(const MaildirName& name) {
  if (name.separator == '\0') return "";
  return std::string(1, name.separator) + "2," + name.info;
}

// `unique` followed by `rest` (fields and info) in a name the file system takes. A name
// written anew can outgrow its original (a size with one digit more), and one that was at
// the limit then cannot be made; so the unique part is cut, never the flags, and ends in a
// digest of the whole unique part, so that two long names that begin alike stay two.
std::string WithinNameMax(const std::string& unique, const std::string& rest) {
  if (unique.size() + rest.size() <= kMaildirNameMax) return unique + rest;
  std::uint64_t digest = 14695981039346656037ull;  // FNV-1a
  for (const char c : unique) digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char mark[18];
  std::snprintf(mark, sizeof mark, ".%016llx", static_cast<unsigned long long>(digest));
  const std::size_t markSize = sizeof mark - 1;
  // Flags too long to leave room for a unique part: the name stays as it is, and the file
  // system says why it cannot be made.
  if (rest.size() + markSize + 1 > kMaildirNameMax) return unique + rest;
  std::size_t keep = kMaildirNameMax - rest.size() - markSize;
  // Not inside a character of several bytes.
  while (keep > 0 && (static_cast<unsigned char>(unique[keep]) & 0xC0) == 0x80) --keep;
  return unique.substr(0, keep) + mark + rest;
}

}  // namespace

bool MaildirName::HasField(char key) const {
  const std::string wanted = std::string(",") + key + "=";
  return fields.find(wanted) != std::string::npos;
}

MaildirName ParseMaildirName(std::string_view name) {
  MaildirName parsed;
  std::string_view before = name;
  // Searched from the end, so the last separator followed by "2," wins: "5.a,S=9:2,FS" gives
  // unique "5.a", fields ",S=9" and info "FS". Stopping at 3 keeps the unsigned index from
  // wrapping; a shorter name has no info.
  for (std::size_t i = name.size(); i >= 3; --i) {
    const std::size_t at = i - 3;
    if (IsInfoSeparator(name[at]) && name[at + 1] == '2' && name[at + 2] == ',') {
      parsed.separator = name[at];
      parsed.info = std::string(name.substr(at + 3));
      before = name.substr(0, at);
      break;
    }
  }
  const std::size_t comma = before.find(',');
  parsed.unique = std::string(before.substr(0, comma));
  if (comma != std::string_view::npos) parsed.fields = std::string(before.substr(comma));
  return parsed;
}

bool MeasureMessageFile(const std::string& path, MessageSizes& sizes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::vector<char> block(1 << 16);
  sizes = {};
  char previous = '\0';
  for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), file)) > 0;) {
    sizes.bytes += static_cast<std::int64_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
      // The previous byte is kept across blocks, so a CR LF split over two reads is not taken for
      // a bare LF. "a\nb\r\n" has 5 bytes and one bare LF: S=5, W=6.
      if (block[i] == '\n' && previous != '\r') ++sizes.withCrLf;
      previous = block[i];
    }
  }
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  const bool read = std::ferror(file) == 0;
  std::fclose(file);
  sizes.withCrLf += sizes.bytes;
  return read;
}

std::string FreshMaildirName(const MaildirName& original, const MessageSizes& sizes) {
  static std::atomic<unsigned long> deliveries{0};
  static const std::string host = HostPart();
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  const std::string unique = std::to_string(micros / 1000000) + ".M" +
                             std::to_string(micros % 1000000) + "P" + std::to_string(getpid()) +
                             "Q" + std::to_string(++deliveries) + "." + host;
  return WithinNameMax(unique, SizeFields(original, sizes) + InfoPart(original));
}

std::string NameWithSizes(const MaildirName& original, const MessageSizes& sizes) {
  std::string fields;
  // Fields other than the sizes stay where they were; the sizes are written anew.
  for (std::size_t at = 0; at < original.fields.size();) {
    std::size_t next = original.fields.find(',', at + 1);
    if (next == std::string::npos) next = original.fields.size();
    const std::string field = original.fields.substr(at, next - at);
    if (field.rfind(",S=", 0) != 0 && field.rfind(",W=", 0) != 0) fields += field;
    at = next;
  }
  return WithinNameMax(original.unique, fields + SizeFields(original, sizes) + InfoPart(original));
}

}  // namespace vantrel::stores
