// The header field that a new message carries at its top, naming the original it replaces,
// so that a run finds on the server itself the copies it already made: a rerun from another
// machine, with no journal, or under another UIDVALIDITY completes the original's removal
// instead of appending again. Anyone can write such a field; a copy only counts where the
// rest of its bytes are what the run makes of the original (folder_rewrite.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::imap {

inline constexpr const char* kReplacesFieldName = "X-Vantrel-Replaces";

struct ReplacesField {
  std::string sha256;         // of the original's bytes, 64 lower-case hex digits
  std::uint32_t size = 0;     // the original's size
  std::string internalDate;   // "dd-Mon-yyyy hh:mm:ss +zzzz"
  std::string account;        // USER@HOST of the mailbox
  std::string folder;         // as the server compares it (FolderKey)
  std::string options;        // a digest of the options that shaped the walk
  std::int64_t walkTime = 0;  // the walk's clock (the date of placeholder parts)
};

// The field as one line with its line end, `crlf` as the message's own lines end.
std::string ReplacesFieldLine(const ReplacesField& field, bool crlf);

// The field of a message whose first line is one, and that line's length with its line end;
// nothing when the first line is not such a field or does not parse.
std::optional<ReplacesField> ParseReplacesField(std::string_view message, std::size_t& lineLength);

// A text as one token of printable ASCII without blanks or ';' (percent-encoded), and back;
// nothing for a broken encoding.
std::string TokenEncoded(std::string_view text);
std::optional<std::string> TokenDecoded(std::string_view token);

// A folder name as the server compares it: INBOX (the first level of the name) in any
// letter case is INBOX (RFC 3501, 5.1).
std::string FolderKey(const std::string& folder);

}  // namespace vantrel::imap
