// The file name proposed in the save dialog for an attachment.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The attachment's name without any directory part (after the last "/" or "\", whatever
// the platform) and without bidirectional controls (WithoutBidiControls), with every character the
// platform forbids in file names replaced by "_": control characters everywhere, on Windows also <
// > : " | ? *. A name that is empty, "." or ".." becomes "attachment"; one longer than file systems
// take (a long name in a script of several bytes a character, say) keeps its beginning, cut between
// characters, and its extension.
std::string ProposedSaveName(std::string_view attachmentName);

}  // namespace vantrel

namespace vantrel {

// `text` without the characters that reorder what is shown (U+202A to U+202E, U+2066 to
// U+2069, U+200E, U+200F, U+061C): in a file name they let "exe.pdf" show as "fdp.exe".
std::string WithoutBidiControls(std::string_view text);

// Control characters and < > : " | ? *, which Windows takes in no file name.
bool ForbiddenOnWindows(unsigned char c);

// A name longer than file systems take (200 bytes, which leaves room for " (2)"): its
// beginning, cut between UTF-8 characters, and with `keepExtension` its extension.
std::string ShortenedName(const std::string& name, bool keepExtension);

}  // namespace vantrel
