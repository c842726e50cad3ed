/*
 * Reads a folder's manifest, one JSON object per line, back into entries with the original bytes
 * of their texts. Each line goes from ReadManifest to ParseManifestLine, where WithBytesCarried
 * rewrites the byte escapes before the JSON parser sees them and Text turns them back through
 * BytesOf. Those two steps are a pair tied by kCarriedByte and must change together. A line that
 * cannot be used is noted as a problem and reading goes on.
 */
#include "manifest_reader.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace vantrel::batch {

namespace {

// ManifestJsonLine writes each byte of ill-formed UTF-8 (and of a C1 control) as the \u00XX
// of its Latin-1 reading, and other text as it stands, so an escape of 0x80 to 0xFF is one
// byte.
// They are carried through the JSON reader as U+10FF80 to U+10FFFF, which no header holds.
constexpr std::uint32_t kCarriedByte = 0x10FF00;

std::string WithBytesCarried(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  bool inString = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (!inString) {
      inString = c == '"';
      out.push_back(c);
      continue;
    }
    if (c == '"') {
      inString = false;
      out.push_back(c);
      continue;
    }
    if (c != '\\' || i + 1 >= line.size()) {
      out.push_back(c);
      continue;
    }
    if (line[i + 1] == 'u' && i + 5 < line.size() && line.compare(i + 2, 2, "00") == 0) {
      const std::string hex = line.substr(i + 4, 2);
      const unsigned value = static_cast<unsigned>(std::strtoul(hex.c_str(), nullptr, 16));
      // The digits are tested as well because strtoul takes a sign: "-1" would wrap to a huge
      // value and pass the first test.
      if (value >= 0x80 && std::isxdigit(static_cast<unsigned char>(hex[0])) &&
          std::isxdigit(static_cast<unsigned char>(hex[1]))) {
        static constexpr char kHex[] = "0123456789abcdef";
        // U+10FF00 + value as a surrogate pair: \udbff \udf00 + value.
        out += "\\udbff\\udf";
        out.push_back(kHex[(value >> 4) & 0xF]);
        out.push_back(kHex[value & 0xF]);
        i += 5;
        continue;
      }
    }
    // The backslash and the character after it are copied together, so \" does not end the string
    // and the u00e9 after an escaped backslash is not taken for an escape.
    out.push_back(c);
    out.push_back(line[++i]);
  }
  return out;
}

std::string BytesOf(const std::string& decoded) {
  std::string out;
  out.reserve(decoded.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(decoded[i]);
    // F4 leads the UTF-8 form of U+100000 and above, which includes the carried range. F4 8F BF A9
    // is U+10FFE9, and taking off kCarriedByte leaves the byte E9. Lower code points are copied
    // unchanged.
    if (b0 == 0xF4 && i + 3 < decoded.size()) {
      const std::uint32_t cp = ((b0 & 0x07u) << 18) |
                               ((static_cast<unsigned char>(decoded[i + 1]) & 0x3Fu) << 12) |
                               ((static_cast<unsigned char>(decoded[i + 2]) & 0x3Fu) << 6) |
                               (static_cast<unsigned char>(decoded[i + 3]) & 0x3Fu);
      if (cp >= kCarriedByte + 0x80) {
        out.push_back(static_cast<char>(cp - kCarriedByte));
        i += 3;
        continue;
      }
    }
    out.push_back(static_cast<char>(b0));
  }
  return out;
}

std::string Text(const nlohmann::json& line, const char* key) {
  const auto found = line.find(key);
  return found != line.end() && found->is_string() ? BytesOf(found->get<std::string>()) : "";
}

// -1 stands for a missing key and for a value of another type alike; 12.0 counts as no integer.
std::int64_t Number(const nlohmann::json& line, const char* key) {
  const auto found = line.find(key);
  return found != line.end() && found->is_number_integer() ? found->get<std::int64_t>() : -1;
}

}  // namespace

bool ParseManifestLine(const std::string& text, stores::ManifestEntry& e, std::string& problem) {
  // With false as the last argument a syntax error gives a discarded value instead of an
  // exception.
  const nlohmann::json line = nlohmann::json::parse(WithBytesCarried(text), nullptr, false);
  if (line.is_discarded() || !line.is_object()) {
    problem = "not a JSON object";
    return false;
  }
  e.path = Text(line, "path");
  e.sha256 = Text(line, "sha256");
  // The path is the one field a line must have; the others fall back to "", -1 or false.
  if (e.path.empty()) {
    problem = "no path";
    return false;
  }
  e.size = Number(line, "size");
  e.messageId = Text(line, "message_id");
  e.date = Text(line, "date");
  e.sender = Text(line, "from");
  e.recipient = Text(line, "to");
  e.subject = Text(line, "subject");
  e.store = Text(line, "store");
  e.storePath = Text(line, "store_path");
  e.folder = Text(line, "folder");
  e.mboxFile = Text(line, "mbox_file");
  e.mboxOffset = Number(line, "mbox_offset");
  e.messageFile = Text(line, "message_file");
  e.imapUid = Number(line, "imap_uid");
  e.imapUidValidity = Number(line, "imap_uidvalidity");
  e.part = Text(line, "part");
  e.partHeader = Text(line, "part_header");
  e.encoding = Text(line, "encoding");
  e.lineLength = Number(line, "line_length");
  e.lineEnd = Text(line, "line_end");
  const auto exact = line.find("exact");
  e.exact = exact != line.end() && exact->is_boolean() && exact->get<bool>();
  // An absent count comes back as -1 and is raised to 0.
  e.trailingLineEnds = std::max<std::int64_t>(0, Number(line, "trailing_line_ends"));
  e.tnefIndex = Number(line, "tnef_index");
  return true;
}

bool ReadManifest(const std::string& folder, std::vector<stores::ManifestEntry>& entries,
                  std::vector<std::string>& problems) {
  std::ifstream in(std::filesystem::path(folder) / stores::kManifestJsonName, std::ios::binary);
  if (!in) return false;
  std::string text;
  // Empty lines are counted though skipped, so the number in a problem is the line's place in the
  // file.
  for (std::int64_t number = 1; std::getline(in, text); ++number) {
    if (text.empty()) continue;
    stores::ManifestEntry entry;
    std::string problem;
    if (ParseManifestLine(text, entry, problem))
      entries.push_back(std::move(entry));
    else
      problems.push_back("line " + std::to_string(number) + ": " + problem);
  }
  // The end of the file sets eof and fail but not bad, so false here means a read error; entries
  // read before it stay in the list.
  return !in.bad();
}

}  // namespace vantrel::batch
