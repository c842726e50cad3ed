// Folders made below a detach folder by a name template, without following a link.
#pragma once

#include <string>
#include <vector>

namespace vantrel::stores {

// Makes each of `components` (plain names, none "." or "..") as a folder inside the one
// before it, starting in `root`, which must exist. A component that is there must be a
// folder itself, not a link to one, so that nothing made leaves `root`. Each folder made is
// flushed into its parent. False with `problem` when one cannot be made or used.
bool MakeSubfoldersBelow(const std::string& root, const std::vector<std::string>& components,
                         std::string& problem);

}  // namespace vantrel::stores
