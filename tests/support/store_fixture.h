// Folder stores in the tests: a message of its own file, as a Maildir or MH folder holds
// it (a text and one small named file), and the files of a folder with their bytes.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "scratch_dir.h"

namespace vantrel::testing {

inline std::string WithFile(const std::string& subject, const std::string& name = "milk.txt") {
  return "From: Ann <ann@example.org>\n"
         "To: bob@example.org\n"
         "Subject: " +
         subject +
         "\n"
         "MIME-Version: 1.0\n"
         "Content-Type: multipart/mixed; boundary=\"B\"\n"
         "\n"
         "--B\n"
         "Content-Type: text/plain\n"
         "\n"
         "See the file.\n"
         "--B\n"
         "Content-Type: text/plain; name=\"" +
         name +
         "\"\n"
         "Content-Disposition: attachment\n"
         "\n"
         "remember the milk\n"
         "--B--\n";
}

// Every file below `root` by its path there, with its bytes.
inline std::map<std::string, std::string> Tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(root).string()] = ReadFile(entry.path().string());
  return files;
}

}  // namespace vantrel::testing
