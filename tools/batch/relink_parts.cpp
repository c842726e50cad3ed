/*
 * Rewrites the folder part of detached files' locations in one raw message and leaves the other
 * bytes as they were. RelinkMessage brings both folders into comparable form with Folder, then
 * passes over the message once, line by line: a listing line or address field whose path Moved
 * accepts is written anew, and other lines are copied. Whether a listing is open is the one state
 * carried from line to line. The rebuilt text is handed back only when something changed.
 */
#include "relink_parts.h"

#include <filesystem>
#include <optional>

#include "ascii_text.h"
#include "restore_parts.h"
#include "thunderbird_placeholder.h"

namespace vantrel::batch {

namespace {

constexpr std::string_view kListingTitle = "Detached/Deleted attachments:";
constexpr std::string_view kSavedIn = "\" was saved in: ";
constexpr std::string_view kUrlField = "x-mozilla-external-attachment-url:";

// Normalised as text alone, without touching the disk, since the old folder may be gone:
// "/old/x/../parts/" becomes "/old/parts". With no trailing slash left, Moved can join the rest of
// a path directly.
std::string Folder(const std::string& path) {
  std::string folder = std::filesystem::path(path).lexically_normal().generic_string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// `path` with the folder `from` at its start made `to`; nothing when it does not lie there.
std::optional<std::string> Moved(std::string_view path, const std::string& from,
                                 const std::string& to) {
  if (path.substr(0, from.size()) != from) return std::nullopt;
  const std::string_view rest = path.substr(from.size());
  // The match must end at a folder boundary: with `from` "/old", "/old/a" leaves the rest "/a" and
  // moves, while "/older/a" leaves "er/a" and stays.
  if (!rest.empty() && rest[0] != '/' && rest[0] != '\\' && from != "/") return std::nullopt;
  return to + std::string(rest);
}

std::string_view LineEndOf(std::string_view line) {
  if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n")
    return line.substr(line.size() - 2);
  if (!line.empty() && line.back() == '\n') return line.substr(line.size() - 1);
  return {};
}

}  // namespace

MessageRelink RelinkMessage(std::string_view message, const std::string& oldFolder,
                            const std::string& newFolder) {
  const std::string from = Folder(oldFolder);
  const std::string to = Folder(newFolder);
  MessageRelink relink;
  std::string out;
  out.reserve(message.size() + 256);
  bool inListing = false;
  for (std::size_t at = 0; at < message.size();) {
    const std::size_t lf = message.find('\n', at);
    const std::size_t end = lf == std::string_view::npos ? message.size() : lf + 1;
    const std::string_view line = message.substr(at, end - at);
    at = end;
    const std::string_view lineEnd = LineEndOf(line);
    const std::string_view text = line.substr(0, line.size() - lineEnd.size());
    if (text == kListingTitle) {
      inListing = true;
    } else if (inListing && text.substr(0, 2) == "--") {
      inListing = false;  // the listing part ends at the next delimiter
    } else if (inListing && text.substr(0, 12) == "Attachment \"") {
      const std::size_t saved = text.find(kSavedIn);
      if (saved != std::string_view::npos) {
        const std::string_view folder = text.substr(saved + kSavedIn.size());
        if (const std::optional<std::string> moved = Moved(folder, from, to)) {
          out.append(text.substr(0, saved + kSavedIn.size()));
          out += *moved;
          out.append(lineEnd);
          ++relink.mended;
          continue;
        }
      }
    } else if (AsciiLowerCopy(text.substr(0, kUrlField.size())) == kUrlField) {
      std::string_view url = text.substr(kUrlField.size());
      const std::size_t start = url.find_first_not_of(" \t");
      url = start == std::string_view::npos ? std::string_view() : url.substr(start);
      if (const std::string path = PathOfFileUrl(url); !path.empty()) {
        if (const std::optional<std::string> moved = Moved(path, from, to)) {
          // `url` is the tail of `text`, so this keeps the field name and its blanks exactly as
          // spelled.
          out.append(text.substr(0, text.size() - url.size()));
          out += FileUrlOf(*moved);
          out.append(lineEnd);
          ++relink.mended;
          continue;
        }
      }
    }
    out.append(line);
  }
  // With nothing mended `bytes` stays empty, so a caller must write its own message then.
  if (relink.mended > 0) relink.bytes = std::move(out);
  return relink;
}

}  // namespace vantrel::batch
