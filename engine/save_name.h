// The file name proposed in the save dialog for an attachment.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The attachment's name without any directory part (after the last "/" or "\", whatever
// the platform), with every character the platform forbids in file names replaced by "_":
// control characters everywhere, on Windows also < > : " | ? *. A name that is empty, "."
// or ".." becomes "attachment"; one longer than file systems take (a long name in a script
// of several bytes a character, say) keeps its beginning, cut between characters, and its
// extension.
std::string ProposedSaveName(std::string_view attachmentName);

}  // namespace vantrel
