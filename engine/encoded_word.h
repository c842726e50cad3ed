// Header texts with one RFC 2047 encoded word in ISO-8859-1 or windows-1252.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// For whole header lines ("Subject: ...\n"): drops the header name, decodes one encoded
// word, keeps the text around it and drops one final LF.
std::string DecodeHeaderText(std::string_view text);
// The same without dropping a header name: for attachment names taken from a parameter.
std::string DecodeEncodedWords(std::string_view text);

}  // namespace vantrel
