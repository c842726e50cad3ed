// What the kinds of folder store share in making a copy of themselves (NAME.new).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::stores {

// Puts a message at `target` in the copy: `newFile` moved there, or with `newFile` empty
// the original given a second name (a copy where links cannot be made).
bool PlaceInCopy(const std::string& original, const std::filesystem::path& target,
                 const std::string& newFile, std::string& problem);

// Makes the copy's folder `copy` like `original` (its permission bits) and, in it, the
// `subfolders` like the original's: each made anew, or one that this process's user owns
// and that is no link (the folder of a store's copy inside which another store's run put
// its own); never through a link.
bool MakeCopyFolders(const std::filesystem::path& original, const std::filesystem::path& copy,
                     const std::vector<const char*>& subfolders, std::string& problem);

// Copies those of the files `names` that `from` holds into `to`.
void CopyHelperFiles(const std::filesystem::path& from, const std::filesystem::path& to,
                     const std::vector<const char*>& names);

}  // namespace vantrel::stores
