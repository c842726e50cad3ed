/*
 * Writes and parses the one-line field by which a new message names its original.
 * ReplacesFieldLine percent-encodes the free texts, so the "; " between items cannot occur inside
 * a value, and ParseReplacesField relies on that to split the line. FolderKey gives folder names
 * one spelling for comparison.
 */
#include "replaces_field.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ascii_text.h"
#include "imap_address.h"
#include "journal_file.h"

namespace vantrel::imap {

std::string TokenEncoded(std::string_view text) {
  return stores::PercentEncodedToken(text);
}

std::optional<std::string> TokenDecoded(std::string_view token) {
  return PercentDecoded(token);
}

namespace {

bool AllDigits(std::string_view text) {
  // Eighteen digits at most keep the later conversions from overflowing: 999999999999999999 still
  // fits a signed 64-bit number.
  if (text.empty() || text.size() > 18) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

// Only the first level is folded: "inbox/Sent" becomes "INBOX/Sent", while "Inboxes/Sent" and
// "Work/inbox" come back unchanged.
std::string FolderKey(const std::string& folder) {
  const std::size_t end = folder.find('/');
  const std::string first = folder.substr(0, end);
  if (AsciiLowerCopy(first) != "inbox") return folder;
  return "INBOX" + (end == std::string::npos ? std::string() : folder.substr(end));
}

std::string ReplacesFieldLine(const ReplacesField& f, bool crlf) {
  return std::string(kReplacesFieldName) + ": sha256=" + f.sha256 +
         "; size=" + std::to_string(f.size) + "; date=" + TokenEncoded(f.internalDate) +
         "; account=" + TokenEncoded(f.account) + "; folder=" + TokenEncoded(f.folder) +
         "; options=" + TokenEncoded(f.options) + "; time=" + std::to_string(f.walkTime) +
         (crlf ? "\r\n" : "\n");
}

std::optional<ReplacesField> ParseReplacesField(std::string_view message, std::size_t& lineLength) {
  const std::string prefix = std::string(kReplacesFieldName) + ": ";
  if (!message.starts_with(prefix)) return std::nullopt;
  const std::size_t lf = message.find('\n');
  if (lf == std::string_view::npos) return std::nullopt;
  // Set before the items are read, so it may have changed even when the result is nothing; use it
  // only with a parsed field.
  lineLength = lf + 1;
  std::string_view rest = message.substr(prefix.size(), lf - prefix.size());
  if (rest.ends_with('\r')) rest.remove_suffix(1);
  ReplacesField f;
  int seen = 0;
  while (!rest.empty()) {
    const std::size_t end = rest.find("; ");
    const std::string_view item = rest.substr(0, end);
    // The last item has no "; " after it, and emptying the rest ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    // The first '=' divides name from value, so a later one belongs to the value.
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view name = item.substr(0, equals);
    const std::optional<std::string> value = TokenDecoded(item.substr(equals + 1));
    if (!value) return std::nullopt;
    if (name == "sha256") {
      f.sha256 = *value;
    } else if (name == "size" && AllDigits(*value)) {
      f.size = static_cast<std::uint32_t>(std::strtoull(value->c_str(), nullptr, 10));
    } else if (name == "date") {
      f.internalDate = *value;
    } else if (name == "account") {
      f.account = *value;
    } else if (name == "folder") {
      f.folder = *value;
    } else if (name == "options") {
      f.options = *value;
    } else if (name == "time" && AllDigits(*value)) {
      f.walkTime = std::strtoll(value->c_str(), nullptr, 10);
    } else {
      // An unknown name, or a number that is not plain digits, rejects the whole field rather than
      // being skipped.
      return std::nullopt;
    }
    ++seen;
  }
  if (seen != 7 || f.sha256.size() != 64) return std::nullopt;
  return f;
}

}  // namespace vantrel::imap
