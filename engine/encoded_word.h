// Header texts with one RFC 2047 encoded word in ISO-8859-1 or windows-1252.
//
// Only the first word of a supported charset is decoded ("=?iso-8859-1" is searched first,
// anywhere in the text, then "=?windows-1252"; both as prefixes, without regard to case, so
// "=?iso-8859-15" matches too). A B word is decoded group by group of four characters, a Q
// word with "_" and "=XX" codes in capital hex; a code outside the table gives a "Z" and its
// two characters are then read as plain text. Codes 80-9F give their bytes in windows-1252
// words only. Every control byte (below 0x20 except tab, and 0x7F) in the decoded word
// becomes "_", so that no decoded name can carry a line end into the new mail file. The
// results are bytes of a single-byte charset; nothing is converted.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// For whole header lines ("Subject: ...\n"): drops everything up to and including the
// character after the first colon, decodes one encoded word, keeps the text around it and
// drops one final LF.
std::string DecodeHeaderText(std::string_view text);
// The same without dropping a header name: for attachment names taken from a parameter.
std::string DecodeEncodedWords(std::string_view text);

}  // namespace vantrel
